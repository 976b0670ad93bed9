// Adding samples from several threads.
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "MapTestSupport.h"

namespace {

TEST(IrradianceMapThreads, EightThreadsAddingSamples) {
    // The whole check runs twice, with setParams given 1 and then 8 as its first argument.
    for (int slots : {1, 8}) {
        auto map = irrtest::newMap();
        IrradianceMapParams p = defaultIrradianceMapParams();
        map->setParams(slots, &p, 0);
        const int perThread = 6000;
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            // Each thread gets its own copy of t, while map is shared by reference.
            threads.emplace_back([&map, t] {
                for (int i = 0; i < perThread; ++i) {
                    IrradianceSample s = irrtest::numberedSample(i);
                    // The pair of thread index and loop index is unique across all 8 × 6000 =
                    // 48000 samples.
                    s.group = t;
                    s.level = i;
                    map->addSample(&s);
                }
            });
        }
        // Joining every thread first means allSamples sees every finished add.
        for (auto& th : threads)
            th.join();
        const auto all = irrtest::allSamples(*map);
        ASSERT_EQ(all.size(), 8u * perThread);
        std::set<std::pair<int, int>> seen;
        for (const auto& s : all) {
            // Each record arrived whole.
            IrradianceSample expected = irrtest::numberedSample(s.level);
            // Only group and level are copied from the stored record, so a mixed or torn record
            // fails sameBytes.
            expected.group = s.group;
            expected.level = s.level;
            ASSERT_TRUE(irrtest::sameBytes(s, expected));
            seen.insert({s.group, s.level});
        }
        // The count of distinct pairs equals 48000 only if no sample was lost or stored twice.
        EXPECT_EQ(seen.size(), 8u * perThread);
    }
}

} // namespace
