// The SSS material's BSDF and light maps at a scripted shading context: the per-thread lists,
// the diffuse lobe and its activity, the Fast path's pre-pass and main-pass answers on the
// renderer core's maps, the fallbacks without maps, the back-scatter weights, the Naive path's
// sample count and probe, and the render-begin registration.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "irradiance/IrradianceMap.h"
#include "plugins/fastsss/FastSSSBSDF.h"
#include "plugins/fastsss/FastSSSSampler.h"
#include "plugins/fastsss/SSSClassDesc.h"
#include "plugins/fastsss/SSSLightMapSamplers.h"
#include "plugins/fastsss/SSSParamBlock.h"
#include "plugins/fastsss/SkeletonTexmap.h"
#include "standins/host/IParamBlock2.h"
#include "standins/quon/QuonCore.h"
#include "standins/quon/RenderChannelWriter.h"
#include "tests/support/FakeLightingContext.h"
#include "tests/support/TestShadeContext.h"
#include "tests/support/TestTexmaps.h"

namespace {

using namespace fastsss;
using qktest::FakeLightingContext;
using QUtils::Vector;

const Vector kS(0.616f, 0.584f, 0.357f);
const Vector kDPrime(0.3072f, 0.0f, 0.0f);
const Vector kBPrime(0.0768f, 0.0f, 0.0f);
const Vector kE(0.2f, 0.3f, 0.4f);

void expectNear(const Vector& v, const Vector& want, float tol) {
    EXPECT_NEAR(v.x, want.x, tol);
    EXPECT_NEAR(v.y, want.y, tol);
    EXPECT_NEAR(v.z, want.z, tol);
}

struct RecordingWriter final : QUtils::RenderChannelWriter {
    std::vector<std::pair<int, Vector>> writes;
    std::vector<int> integers;
    void writeChannel(int channel, const Vector& v) override { writes.push_back({channel, v}); }
    void writeInteger(int v) override { integers.push_back(v); }
};

class SSSBSDFTest : public ::testing::Test {
protected:
    void SetUp() override {
        mtl = static_cast<SkeletonTexmap*>(
            static_cast<ReferenceMaker*>(GetSkeletonTexmapDesc()->Create()));
        ASSERT_NE(mtl, nullptr);
        core.getSequenceData().numThreads = 2;
        ctx.core = &core;
        ctx.shade.shadingNormal = ctx.shade.geometricNormal = Vector(0.0f, 0.0f, 1.0f);
        ctx.indirect = kE;
        ctx.lights.push_back({Vector(0.0f, 0.0f, 1.0f), Vector(1.0f, 1.0f, 1.0f)});
    }
    void TearDown() override {
        mtl->renderEnd(&core);
        core.deleteIrradianceMaps();
        mtl->DeleteThis();
    }
    // The context's one child (made now): the continuing and sampling rays are traced in it.
    FakeLightingContext& child() {
        if (!ctx.child) {
            ctx.child = std::make_unique<FakeLightingContext>();
            ctx.child->lights = ctx.lights;
        }
        return *ctx.child;
    }
    void begin() {
        Interval valid = FOREVER;
        mtl->Update(0, valid);
        mtl->renderBegin(0, &core);
    }
    // The BRDF face of a new BSDF for ctx.
    FastSSSBSDF* bsdf() {
        QUtils::BSDFSampler* face = mtl->newBSDF(&ctx, 0);
        if (!face)
            return nullptr;
        faces.push_back(face);
        return static_cast<FastSSSBSDF*>(static_cast<PooledSSSBSDF*>(face));
    }
    void giveBack() {
        for (QUtils::BSDFSampler* f : faces)
            mtl->deleteBSDF(&ctx, f);
        faces.clear();
    }
    Vector shade(int flag = 1) {
        FastSSSBSDF* b = bsdf();
        if (!b)
            return Vector(-1.0f, -1.0f, -1.0f);
        b->shade(ctx, flag);
        giveBack();
        return ctx.resultColor;
    }

    SkeletonTexmap* mtl = nullptr;
    QUtils::QuonCore core;
    FakeLightingContext ctx;
    std::vector<QUtils::BSDFSampler*> faces;
};

TEST_F(SSSBSDFTest, ListsExistOnlyDuringARenderAndRecycleObjectsPerThread) {
    EXPECT_EQ(mtl->newBSDF(&ctx, 0), nullptr) << "no lists before render begin";
    begin();
    FastSSSBSDF* a = bsdf();
    ASSERT_NE(a, nullptr);
    giveBack();
    EXPECT_EQ(mtl->bsdfPool().pooled(0), 1);
    EXPECT_EQ(bsdf(), a) << "the thread's list hands its object out again";
    giveBack();

    // A thread the lists do not have: the object is not pooled and is deleted on return.
    ctx.threadIndex = 7;
    ASSERT_NE(bsdf(), nullptr);
    giveBack();
    EXPECT_EQ(mtl->bsdfPool().pooled(0), 1);
    EXPECT_EQ(mtl->bsdfPool().pooled(1), 0);
    ctx.threadIndex = 0;

    // Given back after render end (no lists): deleted, not pushed.
    ASSERT_NE(bsdf(), nullptr);
    mtl->renderEnd(&core);
    EXPECT_FALSE(mtl->bsdfPool().hasLists());
    giveBack();
    mtl->deleteBSDF(&ctx, nullptr);
    EXPECT_EQ(mtl->newBSDF(&ctx, 0), nullptr);
}

TEST_F(SSSBSDFTest, InitialisesColoursAndActivity) {
    begin();
    struct Case {
        int flags, depth, globalSwitch, active;
    };
    const Case cases[] = {{1, 0, 0, 0},        {0, 0, 0, 1},           {1, 1, 0, 1},
                          {1 | 0x10, 0, 0, 1}, {1 | 0x40000, 0, 0, 1}, {1, 0, 1, 1}};
    for (const Case& k : cases) {
        ctx.flags = k.flags;
        ctx.diffuseDepth = k.depth;
        ctx.settingsValue.globalSwitch = k.globalSwitch;
        FastSSSBSDF* b = bsdf();
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->active, k.active) << k.flags << " " << k.depth << " " << k.globalSwitch;
        expectNear(b->s, kS, 1e-6f);
        expectNear(b->dPrime, kDPrime, 1e-6f);
        expectNear(b->bPrime, kBPrime, 1e-6f);
        expectNear(b->diffuseColor, kS + kDPrime, 1e-6f);
        EXPECT_FLOAT_EQ(b->roughness, 0.25f);
        EXPECT_EQ(b->serveAllKinds, 0);
        EXPECT_EQ(b->getBRDF(0), b);
        EXPECT_EQ(b->getBRDF(1), nullptr);
        EXPECT_EQ(b->getBRDF(2), b);
        giveBack();
    }
}

TEST_F(SSSBSDFTest, LayerMapsBlendIntoTheColoursAtTheShadePoint) {
    // Each layer's map c (alpha a) at multiplier m: c m + base (1 - a m), clamped, then raised
    // to color_multiplier; d' and b' are attenuated by the blended layers above them. Without
    // a host shade context the maps are not evaluated.
    IParamBlock2* pb = mtl->GetParamBlock(0);
    pb->SetValue(shallow_texmap, 0, new ConstantTexmap(AColor(0.2f, 0.4f, 1.6f, 0.5f)));
    pb->SetValue(shallow_texmap_multiplier, 0, 50.0f);
    pb->SetValue(deep_texmap, 0, new ConstantTexmap(AColor(0.0f, 0.6f, -1.0f, 2.0f)));
    pb->SetValue(back_texmap, 0, new ConstantTexmap(AColor(0.5f, 0.5f, 0.5f, 1.0f)));
    pb->SetValue(back_texmap_multiplier, 0, 100.0f);
    pb->SetValue(color_multiplier, 0, 2.0f);
    begin();
    auto blend = [](const Vector& base, const Vector& c, float a, float m) {
        auto one = [&](float b, float x) { return std::max(0.0f, x) * m + b * (1.0f - a * m); };
        return Vector(one(base.x, c.x), one(base.y, c.y), one(base.z, c.z));
    };
    auto square = [](const Vector& v) { return mul(v, v); };
    auto rest = [](const Vector& v) {
        return Vector(std::max(0.0f, 1.0f - v.x), std::max(0.0f, 1.0f - v.y),
                      std::max(0.0f, 1.0f - v.z));
    };
    const Vector s =
        square(blend(Vector(0.616f, 0.584f, 0.357f), Vector(0.2f, 0.4f, 1.6f), 0.5f, 0.5f));
    // Alpha 2 is clamped to 1, the negative component to 0.
    const Vector d = square(blend(Vector(0.8f, 0.0f, 0.0f), Vector(0.0f, 0.6f, 0.0f), 1.0f, 1.0f));
    const Vector b = square(Vector(0.5f, 0.5f, 0.5f));

    TestShadeContext host;
    ctx.hostContext = &host;
    FastSSSBSDF* with = bsdf();
    ASSERT_NE(with, nullptr);
    expectNear(with->s, s, 1e-6f);
    expectNear(with->dPrime, mul(rest(s), d), 1e-6f);
    expectNear(with->bPrime, mul(mul(rest(s), rest(d)), b), 1e-6f);
    expectNear(with->diffuseColor, s + mul(rest(s), d), 1e-6f);
    giveBack();

    ctx.hostContext = nullptr;
    FastSSSBSDF* without = bsdf();
    ASSERT_NE(without, nullptr);
    expectNear(without->s, square(Vector(0.616f, 0.584f, 0.357f)), 1e-6f);
    giveBack();
}

// A bump map whose normal perturbation is one unit along +x.
class SidewaysBump final : public ConstantTexmap {
public:
    SidewaysBump() : ConstantTexmap(AColor(0.0f, 0.0f, 0.0f, 1.0f)) {}
    Point3 EvalNormalPerturb(ShadeContext&) override { return Point3(1.0f, 0.0f, 0.0f); }
};

TEST_F(SSSBSDFTest, NaiveExitNormalsTiltByTheBumpTimesItsMultiplierOverAHundred) {
    // A white shallow layer: every sample takes it with weight 1. The exit point (normal +z)
    // gets the normal +z + (M / 100) x, and the light along +z reaches it at the cosine
    // c = 1 / sqrt(1 + (M / 100)^2): the lobe 0.5 (2 - 0.25) c^0.75.
    IParamBlock2* pb = mtl->GetParamBlock(0);
    pb->SetValue(algorithm, 0, kAlgorithmNaive);
    pb->SetValue(shallow_color, 0, AColor(1.0f, 1.0f, 1.0f, 1.0f));
    pb->SetValue(bump, 0, new SidewaysBump);
    for (float multiplier : {30.0f, 100.0f, 5.0f}) {
        pb->SetValue(bump_multiplier, 0, multiplier);
        begin();
        FakeLightingContext& sampling = child();
        TestShadeContext host;
        sampling.hostContext = &host;
        sampling.indirect = Vector();
        sampling.traceHits = {0.5};
        sampling.hitNormal = Vector(0.0f, 0.0f, 1.0f);
        FastSSSSampler sampler(mtl, Vector(), Vector(0.0f, 0.0f, 1.0f), 0.5f, -1);
        const Vector v = sampler.sample(ctx, sampling, 0.5f, 0);
        const float k = multiplier / 100.0f;
        const float c = 1.0f / std::sqrt(1.0f + k * k);
        const float lobe = 0.5f * 1.75f * std::pow(c, 0.75f);
        expectNear(v, Vector(lobe, lobe, lobe), 1e-5f);
        expectNear(sampling.shade.shadingNormal, Vector(k * c, 0.0f, c), 1e-6f);
        mtl->renderEnd(&core);
    }
}

TEST_F(SSSBSDFTest, EvalIsTheRoughLobeWhileActiveAndBlackOtherwise) {
    begin();
    ctx.flags = 0;
    FastSSSBSDF* b = bsdf();
    ASSERT_NE(b, nullptr);
    Vector light(1.0f, 1.0f, 1.0f), second(1.0f, 1.0f, 1.0f);
    expectNear(b->eval(ctx, Vector(0.0f, 0.0f, 1.0f), light, second, 1.0f, 1),
               (kS + kDPrime) * 0.875f, 1e-5f);
    EXPECT_EQ(light, Vector());
    EXPECT_EQ(second, Vector());
    light = Vector(1.0f, 1.0f, 1.0f);
    const Vector half = QUtils::normalize(Vector(0.0f, 0.8660254f, 0.5f));
    expectNear(b->eval(ctx, half, light, second, 1.0f, 1), (kS + kDPrime) * 0.5203f, 1e-4f);
    light = Vector(1.0f, 1.0f, 1.0f);
    EXPECT_EQ(b->eval(ctx, Vector(0.0f, 0.0f, 1.0f), light, second, 1.0f, 0), Vector());
    // The light-sampling weight with c = 0 and w = 0 is black, not 0/0.
    b->lightSamplingFlag = 1;
    light = Vector(1.0f, 1.0f, 1.0f);
    EXPECT_EQ(b->eval(ctx, Vector(1.0f, 0.0f, 0.0f), light, second, 0.0f, 1), Vector());
    // filterLight: the light times the diffuse colour.
    light = Vector(1.0f, 1.0f, 1.0f);
    expectNear(b->filterLight(light), kS + kDPrime, 1e-6f);
    giveBack();

    ctx.flags = 1;
    b = bsdf();
    ASSERT_EQ(b->active, 0);
    light = Vector(1.0f, 1.0f, 1.0f);
    second = Vector(2.0f, 2.0f, 2.0f);
    EXPECT_EQ(b->eval(ctx, Vector(0.0f, 0.0f, 1.0f), light, second, 1.0f, 1), Vector());
    EXPECT_EQ(light, Vector(1.0f, 1.0f, 1.0f)) << "an inactive BSDF leaves the colours alone";
    EXPECT_EQ(second, Vector(2.0f, 2.0f, 2.0f));
    giveBack();
}

TEST_F(SSSBSDFTest, ShadeIsBlackForAVanishingPathWeightOrTheNoSubSurfaceFlag) {
    begin();
    ctx.flags = 1;
    ctx.pathWeight = Vector(0.5e-6f, 0.0f, 0.0f);
    EXPECT_EQ(shade(), Vector());
    EXPECT_EQ(ctx.resultAlpha, Vector(1.0f, 1.0f, 1.0f));
    ctx.pathWeight = Vector(1.0f, 1.0f, 1.0f);
    ctx.flags = 1 | 0x100;
    EXPECT_EQ(shade(), Vector());
}

TEST_F(SSSBSDFTest, FastPathPrepassStoresTheLitColourAndAPrimaryRayAddsIt) {
    // One sample is enough for the maps to interpolate, so that the pre-pass's one point
    // serves the main pass.
    mtl->GetParamBlock(0)->SetValue(interpolation_samples, 0, 1);
    begin();
    ASSERT_EQ(mtl->surfaceLightMap().mapIndex, 0);
    ASSERT_EQ(mtl->backLightMap().mapIndex, 1);
    EXPECT_EQ(core.getSequenceData().lightMapPrepass, 1);
    core.createIrradianceMaps();
    IrradianceMap* surface = core.getIrradianceMap(0);
    ASSERT_NE(surface, nullptr);

    // The pre-pass: ray type 3, flag bit 0.
    ctx.rayKind = 3;
    ctx.flags = 1;
    const Vector prepass = shade();
    const Vector l = mul(kS + kDPrime, Vector(0.875f, 0.875f, 0.875f) + kE);
    expectNear(prepass, mul(kS + kDPrime, kE) + l, 0.01f);
    EXPECT_EQ(surface->enumerate(0, nullptr), 1);
    EXPECT_EQ(ctx.flags, 1) << "the sample's flags are restored";
    EXPECT_EQ(ctx.sssNesting, 0);
    QUtils::IrradianceMapHolder holder{surface, 0};
    mtl->surfaceLightMap().buildMap(&holder);

    // The main pass: shallow and deep lookups give back L in their shares.
    ctx.rayKind = 0;
    RecordingWriter writer;
    ctx.channelWriter = &writer;
    mtl->addRenderChannel(4);
    mtl->addRenderChannel(9);
    const Vector main = shade();
    expectNear(main, mul(kS + kDPrime, kE) + l, 0.01f);
    EXPECT_EQ(surface->enumerate(0, nullptr), 1) << "the main pass found the pre-pass sample";
    ASSERT_EQ(writer.writes.size(), 2u);
    EXPECT_EQ(writer.writes[0].first, 4);
    EXPECT_EQ(writer.writes[1].first, 9);
    EXPECT_EQ(writer.writes[1].second, main);
    EXPECT_EQ(writer.integers, std::vector<int>{1});

    // A secondary point starts from black.
    ctx.diffuseDepth = 1;
    ctx.channelWriter = nullptr;
    FastSSSBSDF* b = bsdf();
    b->active = 0;
    b->shade(ctx, 1);
    expectNear(ctx.resultColor, l, 0.01f);
    giveBack();
}

TEST_F(SSSBSDFTest, FastPathWithoutMapsTracesTheBackScatterForPrimaryPoints) {
    IParamBlock2* pb = mtl->GetParamBlock(0);
    pb->SetValue(backscatter_depth, 0, 2.0f);
    begin();
    core.setIrradianceMapsEnabled(false);
    ctx.flags = 1;
    ctx.shade.distance = 1.0;
    ctx.ray.setRay(Vector(0.0f, 0.0f, 5.0f), Vector(0.0f, 0.0f, -1.0f));
    // The continuing ray leaves the object after 1 of 2 units: weight 0.5.
    child().traceHits = {2.0};
    child().exitAtHit = 1;
    child().forwardColor = Vector(0.1f, 0.1f, 0.1f);
    const Vector c = shade();
    // The exit point (normal +z) under the light along +z, plus what the forward trace finds.
    const Vector exitLight = kBPrime * 0.875f + Vector(0.1f, 0.1f, 0.1f);
    expectNear(c, mul(kS + kDPrime, kE) + exitLight * 0.5f, 1e-5f);
    ASSERT_EQ(ctx.continueFlags, std::vector<int>{0x200900});
    EXPECT_EQ(child().forwardTraces, std::vector<int>{1});
    EXPECT_EQ(child().releases, 1);

    // A secondary point gets only its start value: black.
    ctx.diffuseDepth = 1;
    child().traceHits = {2.0};
    EXPECT_EQ(shade(), Vector());
}

TEST_F(SSSBSDFTest, BackScatterWeightsAndMisses) {
    begin();
    struct Case {
        float depth;
        std::vector<double> hits;
        int exit;
        float weight;
    };
    const Case cases[] = {
        {2.0f, {2.0}, 1, 0.5f}, // half the depth
        {2.0f, {1.0}, 1, 1.0f}, // at once
        {2.0f, {3.5}, 1, 0.0f}, // beyond the depth
        {0.0f, {1.0}, 1, 0.0f}, // depth 0: always black
        {2.0f, {}, 1, 0.0f},    // a miss
        {2.0f, {2.0}, 0, 0.0f}, // a hit that is no exit
    };
    for (const Case& k : cases) {
        ctx.shade.distance = 1.0;
        ctx.ray.setRay(Vector(0.0f, 0.0f, 5.0f), Vector(0.0f, 0.0f, -1.0f));
        child().traceHits.assign(k.hits.begin(), k.hits.end());
        child().exitAtHit = k.exit;
        child().forwardColor = Vector();
        SSSBackScatterSampler sampler(1, &ctx, 10.0f, k.depth, Vector(1.0f, 1.0f, 1.0f), 0.0f);
        EXPECT_FLOAT_EQ(sampler.getRadius(), 10.0f);
        IrradianceSample rec{};
        Vector out(9.0f, 9.0f, 9.0f);
        sampler.computeSample(out, &ctx, 0.0f, &rec);
        EXPECT_NEAR(out.x, k.weight, 1e-6f) << k.depth << " " << k.exit;
        float unpacked[3];
        unpackRGBE(rec.color, unpacked);
        EXPECT_NEAR(unpacked[0], k.weight, 0.02f * k.weight);
    }
}

TEST_F(SSSBSDFTest, LightMapSamplerLightsThePointAndPacksIt) {
    ctx.flags = 4;
    SSSLightMapSampler sampler(1, &ctx, 5.0f, Vector(1.0f, 0.5f, 0.0f), 0.25f);
    EXPECT_FLOAT_EQ(sampler.getRadius(), 5.0f);
    IrradianceSample rec{};
    Vector out;
    sampler.computeSample(out, &ctx, 0.0f, &rec);
    expectNear(out, Vector(0.875f + 0.2f, 0.5f * (0.875f + 0.3f), 0.0f), 1e-5f);
    EXPECT_EQ(ctx.flags, 4);
    // The packed colour keeps about two significant digits.
    float unpacked[3];
    unpackRGBE(rec.color, unpacked);
    EXPECT_NEAR(unpacked[0], out.x, 0.02f * out.x);
    // Without the indirect switch only the direct light.
    SSSLightMapSampler direct(0, &ctx, 5.0f, Vector(1.0f, 0.5f, 0.0f), 0.25f);
    direct.computeSample(out, &ctx, 0.0f, nullptr);
    expectNear(out, Vector(0.875f, 0.4375f, 0.0f), 1e-5f);
}

TEST_F(SSSBSDFTest, BlackShallowAndDeepAnswerBlackAtOnce) {
    IParamBlock2* pb = mtl->GetParamBlock(0);
    pb->SetValue(shallow_color, 0, Color(0.0f, 0.0f, 0.0f));
    pb->SetValue(deep_color, 0, Color(0.0f, 0.0f, 0.0f));
    pb->SetValue(back_color, 0, Color(1.0f, 1.0f, 1.0f));
    begin();
    ctx.flags = 1;
    EXPECT_EQ(shade(), Vector());
    EXPECT_TRUE(ctx.tracedRays.empty());
}

TEST_F(SSSBSDFTest, NaiveProbeAndSampleCount) {
    IParamBlock2* pb = mtl->GetParamBlock(0);
    pb->SetValue(algorithm, 0, kAlgorithmNaive);
    pb->SetValue(subdivs, 0, 3);
    begin();
    EXPECT_EQ(mtl->surfaceLightMap().mapIndex, -1);
    EXPECT_EQ(core.getSequenceData().lightMapPrepass, 0);
    EXPECT_EQ(core.irradianceMapOwnerCount(), 0);

    ctx.flags = 1;
    child().traceHits = {0.4};
    shade();
    ASSERT_EQ(ctx.childRequests.size(), 1u);
    EXPECT_EQ(ctx.childRequests[0].kind, 2);
    EXPECT_EQ(ctx.childRequests[0].flags, 0x1000);
    EXPECT_EQ(ctx.childRequests[0].weight, Vector(0.9f, 0.9f, 0.9f));
    for (float f : ctx.child->childResult)
        EXPECT_EQ(f, 0.0f);
    ASSERT_FALSE(ctx.child->tracedRays.empty());
    const QUtils::RayHitRecord& probe = ctx.child->tracedRays[0];
    EXPECT_EQ(probe.direction, Vector(0.0f, 0.0f, -1.0f));
    EXPECT_DOUBLE_EQ(probe.tMax, 20.0);
    EXPECT_EQ(ctx.sampleCount, 9);
    EXPECT_EQ(ctx.sampleKey, 16393302);
    // The probe hit at 0.4: the sample rays start 0.2 inside.
    ASSERT_GE(ctx.child->tracedRays.size(), 2u);
    EXPECT_NEAR(ctx.child->tracedRays[1].origin.z, -0.2f, 1e-6f);
    EXPECT_EQ(child().releases, 1);

    ctx.rayKind = 3;
    shade();
    EXPECT_EQ(ctx.sampleCount, 1);
    ctx.rayKind = 0;
    ctx.flags = 1 | 0x20;
    shade();
    EXPECT_EQ(ctx.sampleCount, 1);
}

TEST_F(SSSBSDFTest, NaiveWithoutDepthIsBlack) {
    IParamBlock2* pb = mtl->GetParamBlock(0);
    pb->SetValue(algorithm, 0, kAlgorithmNaive);
    for (auto [radius, depth] : {std::pair{0.0f, 1.0f}, std::pair{10.0f, 0.0f}}) {
        pb->SetValue(deep_radius, 0, radius);
        pb->SetValue(trace_depth, 0, depth);
        begin();
        ctx.flags = 1;
        const Vector c = shade();
        EXPECT_EQ(c, Vector()) << radius << " " << depth;
        EXPECT_TRUE(ctx.childRequests.empty());
    }
}

TEST_F(SSSBSDFTest, LightMapsGetTheirRecordAndThreadCount) {
    IParamBlock2* pb = mtl->GetParamBlock(0);
    pb->SetValue(interpolation_samples, 0, 128);
    pb->SetValue(prepass_rate, 0, -1);
    begin();
    EXPECT_EQ(mtl->surfaceLightMap().threadCount, 2);
    IrradianceMap* map = mtl->surfaceLightMap().createMap(nullptr);
    ASSERT_NE(map, nullptr);
    const IrradianceMapParams* p = map->getParams();
    EXPECT_EQ(p->interpolationSamples, 128);
    EXPECT_EQ(p->firstRate, -1);
    EXPECT_EQ(p->secondRate, -1);
    EXPECT_EQ(p->neighbourMode, 4);
    mtl->surfaceLightMap().buildMap(nullptr);
    QUtils::IrradianceMapHolder empty{};
    mtl->surfaceLightMap().buildMap(&empty);
    mtl->surfaceLightMap().deleteMap(map);

    // The ends of the rate's range give finite scales 2^-rate (no shift by the rate).
    for (int rate : {-100, 100}) {
        pb->SetValue(prepass_rate, 0, rate);
        IrradianceMap* m = mtl->backLightMap().createMap(nullptr);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->getParams()->firstRate, rate);
        EXPECT_FLOAT_EQ(m->getParams()->firstRateScale, std::ldexp(1.0f, -rate));
        EXPECT_FLOAT_EQ(m->getParams()->secondRateScale, std::ldexp(1.0f, -rate));
        mtl->backLightMap().deleteMap(m);
    }
}

} // namespace
