// Appending to the core's region-channel list and its growth.
#include <climits>
#include <cstdint>

#include <gtest/gtest.h>

#include "plugins/maskpass/RegionChannelRegistration.h"

namespace {

using QUtils::RegionChannelCallback;
using QUtils::RegionChannelList;

// Distinct, recognisable pointer values (0x1000, 0x1010, ...); the tests only compare them and
// never call through them.
RegionChannelCallback* fake(int i) {
    return reinterpret_cast<RegionChannelCallback*>(uintptr_t(0x1000 + 16 * i));
}

// A list of `count` entries in an array of `capacity`.
RegionChannelList listOf(int count, int step, int capacity) {
    RegionChannelList l;
    l.step = step;
    l.capacity = capacity;
    // A capacity of 0 leaves the array null, so growth from an empty list starts with no
    // allocation to copy.
    l.callbacks = capacity > 0 ? new RegionChannelCallback*[size_t(capacity)] : nullptr;
    for (int i = 0; i < count; ++i)
        l.callbacks[i] = fake(i);
    l.count = count;
    return l;
}

struct GrowthCase {
    int count, step, capacity;
    int grownCapacity;
};

// The grown capacity is count + 1 + step − ((count + 1) mod step). Example: count 7, step 4 gives
// 8 + 4 − 0 = 12, a whole step beyond the 8 entries now held. Count 16, step 16 gives 17 + 16 − 1
// = 32. When capacity already exceeds count, the entry goes in place and the array pointer is
// unchanged.
TEST(RegionChannelRegistration, GrowsToTheNextStepBoundary) {
    const GrowthCase cases[] = {
        {3, 100, 3, 100}, // 3 + 1 + 100 - 4
        {0, 16, 0, 16},   {16, 16, 16, 32}, {5, 4, 5, 8},
        {7, 4, 7, 12},    {2, 0, 2, 4},  // a step below 1 counts as 1: 3 + 1 - 0
        {2, -5, 2, 4},    {2, 16, 5, 5}, // room left: no growth
    };
    for (const GrowthCase& c : cases) {
        RegionChannelList l = listOf(c.count, c.step, c.capacity);
        RegionChannelCallback** before = l.callbacks;
        ASSERT_TRUE(maskpass::appendRegionChannel(l, fake(99)));
        EXPECT_EQ(l.count, c.count + 1);
        EXPECT_EQ(l.capacity, c.grownCapacity) << c.count << " " << c.step;
        if (c.grownCapacity == c.capacity) {
            EXPECT_EQ(l.callbacks, before);
        }
        for (int i = 0; i < c.count; ++i)
            EXPECT_EQ(l.callbacks[i], fake(i));
        EXPECT_EQ(l.callbacks[c.count], fake(99));
        delete[] l.callbacks;
    }
}

// A nonzero count with a null array, or a negative count, is refused with false and leaves the
// list as it was.
TEST(RegionChannelRegistration, InconsistentListIsLeftAlone) {
    RegionChannelList entriesWithoutArray;
    entriesWithoutArray.count = 2;
    entriesWithoutArray.capacity = 8;
    EXPECT_FALSE(maskpass::appendRegionChannel(entriesWithoutArray, fake(1)));
    EXPECT_EQ(entriesWithoutArray.count, 2);
    EXPECT_EQ(entriesWithoutArray.callbacks, nullptr);

    RegionChannelList negative;
    negative.count = -1;
    EXPECT_FALSE(maskpass::appendRegionChannel(negative, fake(1)));
    EXPECT_EQ(negative.count, -1);
}

// With count INT_MAX − 1, count + 1 plus a step of 16 exceeds INT_MAX; with INT_MAX, count + 1
// alone does. Both are refused, and the fake array pointer shows nothing was read, freed or
// replaced.
TEST(RegionChannelRegistration, SizeBeyondAnIntIsRefused) {
    // The array is never touched: the size is refused before anything is allocated or copied.
    for (int count : {INT_MAX - 1, INT_MAX}) {
        RegionChannelList l;
        l.count = count;
        l.capacity = count;
        l.step = 16;
        l.callbacks = reinterpret_cast<RegionChannelCallback**>(uintptr_t(0x1000));
        EXPECT_FALSE(maskpass::appendRegionChannel(l, fake(5))) << count;
        EXPECT_EQ(l.count, count);
        EXPECT_EQ(l.capacity, count);
        EXPECT_EQ(l.callbacks, reinterpret_cast<RegionChannelCallback**>(uintptr_t(0x1000)));
    }
}

} // namespace
