// The map object: factory state, parameters, error texts, lookups, block storage.
#include <climits>
#include <cmath>
#include <cstring>

#include <gtest/gtest.h>

#include "MapTestSupport.h"
#include "irradiance/DefaultIrradianceMap.h"

namespace {

using irrtest::newMap;

// Starts from the factory defaults but sets neighbourMode to 2 instead of the default 3, so a test
// can see that setParams copied the field rather than keeping its own value.
IrradianceMapParams viewerParams() {
    IrradianceMapParams p = defaultIrradianceMapParams();
    p.neighbourMode = 2;
    return p;
}

// Checks each named field against the values a new map holds; a new map's getParams and
// getFileParams must both pass this before any setParams or load.
void expectFactoryDefaults(const IrradianceMapParams& p) {
    EXPECT_EQ(p.p0, 0.16f);
    EXPECT_EQ(p.p1, 0.5f);
    EXPECT_EQ(p.p2, 0.1f);
    EXPECT_EQ(p.p3, 0.8f);
    EXPECT_EQ(p.p4, 0);
    EXPECT_EQ(p.interpolationSamples, 20);
    EXPECT_EQ(p.neighbourCount, 15);
    EXPECT_EQ(p.p7, 1);
    EXPECT_EQ(p.p8, 0);
    EXPECT_EQ(p.neighbourMode, 3);
    EXPECT_EQ(p.p10, 1);
    EXPECT_EQ(p.p11, 0);
    EXPECT_EQ(p.p12, 1);
    EXPECT_EQ(p.firstRate, -3);
    EXPECT_EQ(p.secondRate, 0);
    EXPECT_EQ(p.p15, 0);
    EXPECT_EQ(p.p16, 0);
    EXPECT_EQ(p.useGroups, 0);
    EXPECT_EQ(p.p20, 0);
    EXPECT_EQ(p.p21, 0);
}

TEST(IrradianceMapObject, FactoryMakesAnEmptyMapWithDefaultParameters) {
    auto map = newMap();
    ASSERT_NE(map, nullptr);
    // With a null callback, enumerate(start, nullptr) only counts the samples from start on, so
    // zero here means the store is empty.
    EXPECT_EQ(map->enumerate(0, nullptr), 0);
    expectFactoryDefaults(*map->getParams());
    expectFactoryDefaults(*map->getFileParams());
    // The static_cast relies on the factory returning a DefaultIrradianceMap; the three checks
    // below say a new map is threaded, has one lock slot and stores samples in blocks of 20000.
    auto* impl = static_cast<DefaultIrradianceMap*>(map.get());
    EXPECT_TRUE(impl->multiThreaded());
    EXPECT_EQ(impl->lock().slotCount(), 1);
    EXPECT_EQ(impl->samples().blockCapacity(), 20000);
    QUtils::deleteDefaultIrradianceMap(nullptr); // ignored
}

// setParams recomputes p0, p2 and both rate scales from its input and copies the other fields
// unchanged, including neighbourMode and p21.
TEST(IrradianceMapObject, SetParamsDerivesFiveFields) {
    auto map = newMap();
    IrradianceMapParams in = viewerParams();
    in.p21 = 7;
    // The first argument sets the lock slots: 4 gives four slots and threaded mode, and the call
    // with 1 further down turns threading off.
    map->setParams(4, &in, 0);
    const IrradianceMapParams& p = *map->getParams();
    // p0 becomes (0.16^1.7)^2, that is 0.16^3.4, about 0.0444 squared, or 0.00197.
    const double p0 = std::pow(0.16, 1.7);
    EXPECT_FLOAT_EQ(p.p0, static_cast<float>(p0 * p0));
    EXPECT_FLOAT_EQ(p.p1, 0.5f);
    // p2 becomes 0.1^0.09, about 0.813, while p1 and p3 keep their values.
    EXPECT_FLOAT_EQ(p.p2, static_cast<float>(std::pow(0.1, 0.09)));
    EXPECT_EQ(p.p3, 0.8f);
    // Each rate scale is 2^-rate: firstRate -3 gives 8, and secondRate 0 gives 1.
    EXPECT_EQ(p.firstRateScale, 8.0f);
    EXPECT_EQ(p.secondRateScale, 1.0f);
    EXPECT_EQ(p.neighbourMode, 2);
    EXPECT_EQ(p.p21, 7);
    // The file parameters are not touched.
    expectFactoryDefaults(*map->getFileParams());
    auto* impl = static_cast<DefaultIrradianceMap*>(map.get());
    EXPECT_TRUE(impl->multiThreaded());
    EXPECT_EQ(impl->lock().slotCount(), 4);
    map->setParams(1, &in, 0);
    EXPECT_FALSE(impl->multiThreaded());
}

// The scale is 2^-rate for every rate in the table; beyond the float range it becomes 0 (rate 200,
// INT_MAX) or infinity (INT_MIN) and does not wrap.
TEST(IrradianceMapObject, RateScalesArePowersOfTwo) {
    struct Case {
        int rate;
        float scale;
    };
    const Case cases[] = {{-3, 8.0f},
                          {2, 0.25f},
                          {0, 1.0f},
                          {30, std::ldexp(1.0f, -30)},
                          {-30, std::ldexp(1.0f, 30)},
                          {31, std::ldexp(1.0f, -31)},
                          {-31, std::ldexp(1.0f, 31)},
                          {200, 0.0f},
                          {INT_MIN, HUGE_VALF},
                          {INT_MAX, 0.0f}};
    auto map = newMap();
    for (const Case& c : cases) {
        IrradianceMapParams in = viewerParams();
        in.firstRate = c.rate;
        // secondRate is held at 0 so only firstRateScale changes from case to case.
        in.secondRate = 0;
        map->setParams(1, &in, 0);
        // EXPECT_EQ compares the floats exactly, so each scale must be an exact power of two; a
        // failure prints the rate.
        EXPECT_EQ(map->getParams()->firstRateScale, c.scale) << c.rate;
    }
}

// A nonzero third argument to setParams empties the store, and zero keeps the samples that are
// already there.
TEST(IrradianceMapObject, SetParamsClearsOnlyWhenAsked) {
    auto map = newMap();
    const IrradianceSample s = irrtest::sampleAt(1, 2, 3);
    map->addSample(&s);
    map->addSample(&s);
    const IrradianceMapParams in = viewerParams();
    map->setParams(2, &in, 0);
    EXPECT_EQ(map->enumerate(0, nullptr), 2);
    map->setParams(2, &in, 1);
    EXPECT_EQ(map->enumerate(0, nullptr), 0);
}

// Only codes 0 to -6 have their own texts; -7, positive codes and INT_MIN all fall back to
// "Unknown error".
TEST(IrradianceMapObject, ErrorTexts) {
    struct Case {
        int code;
        const char* text;
    };
    const Case cases[] = {
        {0, "No error"},           {-1, "Empty file name"}, {-2, "Error opening file"},
        {-3, "File format error"}, {-4, "File read error"}, {-5, "File write error"},
        {-6, "Not enough memory"}, {-7, "Unknown error"},   {1, "Unknown error"},
        {INT_MIN, "Unknown error"}};
    auto map = newMap();
    for (const Case& c : cases)
        EXPECT_STREQ(map->getErrorText(c.code), c.text) << c.code;
}

// Both lookups return black even after a full build over 50 white samples, and they accept null
// pointers. The build must not drop any of the samples.
TEST(IrradianceMapObject, LookupsAnswerBlackWhateverTheMapHolds) {
    auto map = newMap();
    for (int i = 0; i < 50; ++i) {
        IrradianceSample s = irrtest::numberedSample(i);
        s.color = packRGBE(1, 1, 1);
        map->addSample(&s);
    }
    map->build(kIrradianceBuildAll);
    const IrradianceColor layer{1, 2, 3};
    const IrradianceColor a = map->lookup(nullptr, nullptr, 0.0f, &layer, 0);
    const IrradianceColor b = map->lookupVariant(nullptr, nullptr, 1.0f, nullptr, 5);
    for (const IrradianceColor& c : {a, b}) {
        EXPECT_EQ(c.r, 0.0f);
        EXPECT_EQ(c.g, 0.0f);
        EXPECT_EQ(c.b, 0.0f);
    }
    EXPECT_EQ(map->enumerate(0, nullptr), 50);
}

TEST(IrradianceMapObject, SamplesFillBlocksOf20000InOrder) {
    auto map = newMap();
    // 20001 samples are one more than a block holds, so the last one must start a second block.
    for (int i = 0; i < 20001; ++i) {
        const IrradianceSample s = irrtest::numberedSample(i);
        map->addSample(&s);
    }
    auto* impl = static_cast<DefaultIrradianceMap*>(map.get());
    auto* first = impl->samples().firstBlock();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->used, 20000);
    ASSERT_NE(first->nextBlock(), nullptr);
    EXPECT_EQ(first->nextBlock()->used, 1);
    // The second block links back to the first through prev, and the loop below checks that order
    // holds on both sides of the boundary (indices 19999 and 20000).
    EXPECT_EQ(first->nextBlock()->prev, first);
    const auto all = irrtest::allSamples(*map);
    ASSERT_EQ(all.size(), 20001u);
    for (int i : {0, 19999, 20000}) {
        const IrradianceSample expected = irrtest::numberedSample(i);
        EXPECT_TRUE(irrtest::sameBytes(all[static_cast<size_t>(i)], expected)) << i;
    }
    // Addresses stay put while the store grows.
    const IrradianceSample* firstAddress = first->items();
    for (int i = 0; i < 30000; ++i) {
        const IrradianceSample s = irrtest::numberedSample(i);
        map->addSample(&s);
    }
    EXPECT_EQ(impl->samples().firstBlock()->items(), firstAddress);
    EXPECT_TRUE(irrtest::sameBytes(*firstAddress, irrtest::numberedSample(0)));
}

TEST(IrradianceMapObject, ClearEmptiesTheMap) {
    auto map = newMap();
    const IrradianceSample s = irrtest::sampleAt(0, 0, 0);
    map->addSample(&s);
    map->addSample(&s);
    // build(0) runs first so that clear also has a tree to drop; clear returns 0, leaves no
    // samples and sets the root to null.
    map->build(0);
    EXPECT_EQ(map->clear(), 0);
    EXPECT_EQ(map->enumerate(0, nullptr), 0);
    EXPECT_EQ(static_cast<DefaultIrradianceMap*>(map.get())->tree().root, nullptr);
    // The cleared map still accepts samples.
    map->addSample(&s);
    EXPECT_EQ(map->enumerate(0, nullptr), 1);
}

} // namespace
