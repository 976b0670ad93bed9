// A light map whose tree does not fit in memory: the renderer's call to build it returns, with
// the samples kept, instead of throwing into the renderer.
#include <cstdio>

#include <gtest/gtest.h>

#include "MemoryLimit.h"
#include "irradiance/IrradianceMap.h"
#include "plugins/fastsss/SSSLightMap.h"

namespace {

TEST(SSSLightMapMemory, BuildWithoutMemoryKeepsTheSamplesAndThrowsNothing) {
    if (!qktest::memoryLimitsWork())
        GTEST_SKIP() << "sanitizers cannot run under an address-space limit";
    SSSLightMap lightMap;
    lightMap.threadCount = 1;
    QUtils::IrradianceMapHolder holder;
    holder.map = lightMap.createMap(nullptr);
    ASSERT_NE(holder.map, nullptr);
    for (int i = 0; i < 400000; ++i) {
        IrradianceSample s{};
        s.position[0] = static_cast<float>(i);
        s.normal[2] = 1.0f;
        holder.map->addSample(&s);
    }
    EXPECT_UNDER_MEMORY_LIMIT(size_t{2} << 20, [&] {
        lightMap.buildMap(&holder);
        const int kept = holder.map->enumerate(0, nullptr);
        if (kept != 400000)
            std::fprintf(stderr, "%d samples kept\n", kept);
        return kept == 400000 ? 0 : 1;
    });
    lightMap.deleteMap(holder.map);
}

} // namespace
