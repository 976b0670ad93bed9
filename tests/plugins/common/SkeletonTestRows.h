#pragma once
// The classes of the skeleton's test module.
#include "plugins/common/PluginTables.h"

namespace skeletontest {

inline constexpr plugintables::ClassRow kClassA{"ThingADesc", "ThingA", "ThingA", 0xC10,
                                                0x1234,       0x5678,   "Tests",  true};
inline constexpr plugintables::ClassRow kClassB{"ThingBDesc", "ThingB", nullptr, 16,
                                                0x1234,       0x5679,   "",      false};

} // namespace skeletontest
