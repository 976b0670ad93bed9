// The threaded two-pointer partition against the one-thread form: the same count and the same
// order, on every arrangement of short lists and on long random ones, for several team sizes.
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "irradiance/OrderedPartition.h"

namespace {

const auto kRight = [](int v) { return v >= 1000; };

// Element i of the list is 1000 + i when bit i of the mask says right, else i.
std::vector<int> arrangement(int n, unsigned mask) {
    std::vector<int> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        v[static_cast<size_t>(i)] = ((mask >> i) & 1u) ? 1000 + i : i;
    return v;
}

void expectSameAsOneThread(std::vector<int> list, ThreadTeam& team) {
    std::vector<int> threaded = list;
    std::vector<int> scratch(list.size());
    const int n = static_cast<int>(list.size());
    const int expected = twoPointerPartition(list.data(), n, kRight);
    const int got = orderedParallelPartition(threaded.data(), n, kRight, scratch.data(), team);
    ASSERT_EQ(got, expected);
    ASSERT_EQ(threaded, list);
}

TEST(OrderedPartition, EveryArrangementOfShortLists) {
    for (unsigned threads : {1u, 2u, 3u}) {
        ThreadTeam team(threads);
        for (int n = 1; n <= 11; ++n) {
            for (unsigned mask = 0; mask < (1u << n); ++mask) {
                SCOPED_TRACE(::testing::Message()
                             << "threads " << threads << ", n " << n << ", mask " << mask);
                expectSameAsOneThread(arrangement(n, mask), team);
            }
        }
    }
}

TEST(OrderedPartition, LongRandomLists) {
    ThreadTeam team(8);
    std::mt19937 rng(7);
    for (int trial = 0; trial < 40; ++trial) {
        const int n = 1 + static_cast<int>(rng() % 50000);
        // From almost all left to almost all right.
        const unsigned rightIn1000 = static_cast<unsigned>(trial * 25 + rng() % 25);
        std::vector<int> v(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            v[static_cast<size_t>(i)] = rng() % 1000 < rightIn1000 ? 1000 + i : i % 1000;
        SCOPED_TRACE(::testing::Message() << "n " << n << ", right in 1000 " << rightIn1000);
        expectSameAsOneThread(v, team);
    }
}

} // namespace
