#pragma once
// The renderer's records that the raw image writer reads: a finished region with its channels,
// and a channel list. Only the fields below are used.
#include <cstdint>

// One channel of a region: its description and the region's pixels (width x height values row
// by row, in the layout of its data type), or none.
struct RIRegionChannel {
    int32_t dataType;  // 1 float, 2 and 5 three floats, 3 two floats, 4 int32
    int32_t channelId; // written as w2 of the region tag
    int32_t extra;     // the further channel word of the channel record
    const char* name;  // may be null (an empty name)
    const void* data;  // null when the channel has no buffer for this region
};

struct RIRegion {
    int32_t x, y, width, height;
    int32_t numChannels;
    const RIRegionChannel* channels; // numChannels entries, in channel-index order
};

struct RIChannelListEntry {
    int32_t dataType;
    int32_t channelId;
    int32_t extra;
    const char* name; // may be null
};

struct RIChannelList {
    int32_t count;
    const RIChannelListEntry* channels; // count entries, in channel-index order
};
