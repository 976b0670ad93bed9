// Texture maps evaluated on a shading context, and the test maps plug-in tests use.
#include <gtest/gtest.h>

#include <thread>

#include "tests/support/TestShadeContext.h"
#include "tests/support/TestTexmaps.h"

namespace {

TEST(HostTexmaps, ConstantMap) {
    ConstantTexmap map(AColor(0.3f, 0.6f, 0.9f, 1.0f));
    TestShadeContext sc;
    EXPECT_EQ(map.EvalColor(sc), AColor(0.3f, 0.6f, 0.9f, 1.0f));
    // Without a separate mono value, mono is the mean of r, g and b: (0.3 + 0.6 + 0.9) / 3 = 0.6.
    EXPECT_FLOAT_EQ(map.EvalMono(sc), 0.6f);
    ConstantTexmap apart(AColor(1, 1, 1), 0.25f);
    // The second constructor argument sets mono apart from the colour.
    EXPECT_FLOAT_EQ(apart.EvalMono(sc), 0.25f);
    // Both the EvalColor and the EvalMono call on map are counted.
    EXPECT_EQ(map.EvalCount(), 2);
    EXPECT_EQ(map.SuperClassID(), TEXMAP_CLASS_ID);
    EXPECT_EQ(map.GetTextureTiling(), 3);
    EXPECT_EQ(map.EvalNormalPerturb(sc), Point3(0, 0, 0));
}

TEST(HostTexmaps, MonoDefaultsToTheMeanOfTheColour) {
    struct Plain : Texmap {
        AColor EvalColor(ShadeContext&) override { return AColor(0.0f, 0.5f, 1.0f, 0.2f); }
        RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage) override {
            return REF_SUCCEED;
        }
    } map;
    TestShadeContext sc;
    // The default mono ignores alpha: (0 + 0.5 + 1) / 3 = 0.5.
    EXPECT_FLOAT_EQ(map.EvalMono(sc), 0.5f);
    Matrix3 m = TransMatrix(Point3(1, 1, 1));
    // The default GetUVTransform overwrites the translation with the identity.
    map.GetUVTransform(m);
    EXPECT_TRUE(m.IsIdentity());
}

TEST(HostTexmaps, UVMapReadsItsChannel) {
    UVTexmap map(2);
    TestShadeContext sc;
    sc.uvw[1] = Point3(0.9f, 0.9f, 0.9f);
    sc.uvw[2] = Point3(0.25f, 0.75f, 0.5f);
    // Channel 2 is read, and channel 1's value is ignored. Alpha is 1.
    EXPECT_EQ(map.EvalColor(sc), AColor(0.25f, 0.75f, 0.5f, 1.0f));
    // Mono here is the u component, 0.25, not the mean of the three (0.5).
    EXPECT_FLOAT_EQ(map.EvalMono(sc), 0.25f);
    UVTexmap missing(7);
    // An unset channel gives opaque black.
    EXPECT_EQ(missing.EvalColor(sc), AColor(0, 0, 0, 1));
}

TEST(HostTexmaps, ProbeRecordsWhatItSaw) {
    ProbeTexmap probe(1, AColor(0.5f, 0.5f, 1.0f));
    TestShadeContext sc;
    sc.uvw[1] = Point3(0.1f, 0.2f, 0.3f);
    sc.normal = Point3(0, 1, 0);
    sc.time = 320;
    sc.face = 4;
    EXPECT_EQ(probe.EvalColor(sc), AColor(0.5f, 0.5f, 1.0f));
    // Mono is the mean of the colour: (0.5 + 0.5 + 1) / 3 = 2/3.
    EXPECT_FLOAT_EQ(probe.EvalMono(sc), 2.0f / 3.0f);
    auto samples = probe.Samples();
    // One sample per evaluation. The second, from EvalMono, is flagged mono.
    ASSERT_EQ(samples.size(), 2u);
    EXPECT_EQ(samples[0].uvw, Point3(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(samples[0].normal, Point3(0, 1, 0));
    EXPECT_EQ(samples[0].time, 320);
    EXPECT_EQ(samples[0].face, 4);
    EXPECT_TRUE(samples[0].doMaps);
    EXPECT_FALSE(samples[0].mono);
    EXPECT_TRUE(samples[1].mono);
    probe.ClearSamples();
    EXPECT_TRUE(probe.Samples().empty());
}

TEST(HostTexmaps, UpdatesAreCountedAndNarrowTheValidity) {
    ConstantTexmap map(AColor(0, 0, 0));
    map.SetValidity(Interval(0, 100));
    Interval v = FOREVER;
    map.Update(10, v);
    map.Update(20, v);
    // FOREVER narrowed by the map's validity of 0 to 100 gives exactly that interval. Repeated
    // updates do not narrow it further.
    EXPECT_EQ(v, Interval(0, 100));
    EXPECT_EQ(map.UpdateCount(), 2);
    EXPECT_EQ(map.UpdateTimes(), (std::vector<TimeValue>{10, 20}));
}

TEST(HostTexmaps, ProbeEvaluatesFromManyThreads) {
    ProbeTexmap probe(1, AColor(1, 1, 1));
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            TestShadeContext sc;
            for (int k = 0; k < 250; ++k)
                probe.EvalMono(sc);
        });
    for (auto& t : threads)
        t.join();
    // 4 threads × 250 evaluations = 1000. The count and the sample list must both reach that
    // number, so concurrent recording loses nothing.
    EXPECT_EQ(probe.EvalCount(), 1000);
    EXPECT_EQ(probe.Samples().size(), 1000u);
}

TEST(HostTexmaps, ClonesKeepTheirSettings) {
    UVTexmap map(3);
    RemapDir remap;
    // The clone is made through a remap and must keep channel 3.
    auto* c = static_cast<UVTexmap*>(remap.CloneRef(&map));
    TestShadeContext sc;
    sc.uvw[3] = Point3(0.5f, 0, 0);
    EXPECT_FLOAT_EQ(c->EvalMono(sc), 0.5f);
    // Nothing refers to the clone, so it is freed directly.
    c->DeleteThis();
}

TEST(HostShadeContext, InterfacesAttachedDuringAnEvaluation) {
    struct Face : BaseInterface {
        Interface_ID GetID() override { return Interface_ID(1, 2); }
    } face;
    TestShadeContext sc;
    EXPECT_EQ(sc.GetIInterface(Interface_ID(1, 2)), nullptr);
    sc.AddInterface(&face);
    EXPECT_EQ(sc.GetIInterface(Interface_ID(1, 2)), &face);
    // ReleaseAllInterfaces empties the list. The checks that follow are the defaults of a fresh
    // context.
    sc.ReleaseAllInterfaces();
    EXPECT_EQ(sc.NumInterfaces(), 0);
    EXPECT_TRUE(sc.doMaps);
    EXPECT_EQ(sc.globContext, nullptr);
    EXPECT_EQ(sc.NRenderElements(), 0);
    EXPECT_FLOAT_EQ(sc.GetIOR(), 1.0f);
    EXPECT_EQ(sc.UVWNormal(), Point3(0, 0, 1));
    sc.SetGBufferID(9);
    EXPECT_EQ(sc.out.gbufId, 9);
}

} // namespace
