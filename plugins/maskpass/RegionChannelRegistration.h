#pragma once
// Appending a callback to the core's region-channel list. When the list is full the array grows
// to count + 1 + step - ((count + 1) mod step) pointers (a growth step below 1 counts as 1):
// a new array, the old entries copied, the old array freed.
#include "standins/quon/RegionChannels.h"

namespace maskpass {

// Stores cb at position count and counts it. false, with the list unchanged, when the list is
// inconsistent (negative count, entries without an array) or the array
// cannot grow (no memory, or a size beyond what an int counts).
bool appendRegionChannel(QUtils::RegionChannelList& list, QUtils::RegionChannelCallback* cb);

} // namespace maskpass
