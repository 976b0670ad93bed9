/*
 * Exercises the sun's direct lighting and photon emission through fakes: a FakeLightingContext
 * records child-context requests, sample counts, shadow rays and emitted photons, and a
 * RecordingBRDF records each light evaluation and the final scale. The SunDirectLight fixture
 * builds a model with the sun straight up the z axis, a surface facing it, three shadow
 * subdivisions and a 0.2 bias, so a default run takes 3 × 3 = 9 cone samples. Most cases change
 * one parameter, call setupSunSkyModel again so the model follows it, and then call
 * sunDirectLight. Free tests cover the cone helpers, photon emission and the photometric scale.
 */
#include "plugins/sky/SunSampler.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

#include "tests/plugins/sky/FakeLightingContext.h"

namespace {

using QUtils::Vector;
using sky_test::FakeLightingContext;
using sky_test::RecordingBRDF;

// Within tol, relative to the size of the expected value when that is above 1.
void expectNear(const Vector& a, const Vector& b, float tol = 1e-5f) {
    // Tolerance grows with the largest magnitude in b: for b = (0, 0, 300) and tol 1e-3 each
    // component may differ by 0.3.
    const float scale =
        std::max(1.0f, std::max(std::fabs(b.x), std::max(std::fabs(b.y), std::fabs(b.z))));
    EXPECT_NEAR(a.x, b.x, tol * scale);
    EXPECT_NEAR(a.y, b.y, tol * scale);
    EXPECT_NEAR(a.z, b.z, tol * scale);
}

// Stands in for the child-context setup callback and keeps the address of each child it is given,
// so a test can check it ran once, on the child the context created.
class RecordingSetup : public QUtils::SunSkySetupContextProc {
public:
    std::vector<QUtils::LightingContext*> seen;
    void setupContext(QUtils::LightingContext& child) override { seen.push_back(&child); }
};

class SunDirectLight : public ::testing::Test {
protected:
    // Sun and shading normal both point along +z, so the whole cone lies above the surface;
    // currentObject 42 is checked later on every shadow ray.
    void SetUp() override {
        params.sunDirection = Vector(0.0f, 0.0f, 1.0f);
        params.shadowSubdivs = 3;
        params.shadowBias = 0.2f;
        model.setupSunSkyModel(params);
        ctx.shade.point = Vector(1.0f, 2.0f, 3.0f);
        ctx.shade.shadingNormal = Vector(0.0f, 0.0f, 1.0f);
        ctx.currentObject = 42;
    }
    // The model's sun light colour as a Vector, for comparing with sampled results.
    Vector light() const {
        const QUtils::RGBColor& c = model.model()->sunLightColor;
        return {c.r, c.g, c.b};
    }
    // shadows 0 turns shadow rays off; setup is passed through as the child-context callback.
    Vector run(int shadows = 1, QUtils::SunSkySetupContextProc* setup = nullptr) {
        return QUtils::sunDirectLight(model, ctx, brdf, shadows, setup);
    }

    SunSkyParams params;
    SunSkyModelHolder model;
    FakeLightingContext ctx;
    RecordingBRDF brdf;
};

// With the first random at 1 the direction is the sun's own; at 0 it lies on the cone's rim (z =
// cos R for d = +z) at azimuth 2π e in the b1, b2 plane.
TEST(SunCone, DirectionsSpanTheConeAroundTheSunAndAreUnit) {
    const Vector b1(1, 0, 0), b2(0, 1, 0), d(0, 0, 1);
    const float cosR = 0.9f;
    expectNear(QUtils::sunConeDirection(b1, b2, d, cosR, 1.0f, 0.3f), d);
    for (float e : {0.0f, 0.25f, 0.7f}) {
        Vector w = QUtils::sunConeDirection(b1, b2, d, cosR, 0.0f, e);
        EXPECT_NEAR(w.z, cosR, 1e-6f);
        EXPECT_NEAR(QUtils::length(w), 1.0f, 1e-6f);
        // Only cos φ is compared, so the sign of the azimuth is left open.
        float phi = std::atan2(w.y, w.x);
        EXPECT_NEAR(std::cos(phi), std::cos(6.2831855f * e), 1e-5f);
    }
}

// The weight is 1 / (1 - cos R), which is 2π over the cone's solid angle: 10 for cos R = 0.9. A
// nonzero second argument, or cos R at about 0.999999 or above, gives the fixed 1e18 instead.
TEST(SunCone, LightWeightIsInverseConeAreaUnlessPointLikeOrInvisible) {
    EXPECT_FLOAT_EQ(QUtils::sunLightWeight(0.9f, 0), 1.0f / (1.0f - 0.9f));
    EXPECT_EQ(QUtils::sunLightWeight(0.9f, 1), 1e18f);
    EXPECT_EQ(QUtils::sunLightWeight(0.999999f, 0), 1e18f);
    EXPECT_EQ(QUtils::sunLightWeight(1.0f, 0), 1e18f);
}

TEST_F(SunDirectLight, SamplesTheConeThroughAChildContextWithBiasedShadowRays) {
    RecordingSetup setup;
    Vector result = run(1, &setup);

    // Exactly one child context is requested, with kind 2, flags 8, the filtered light as its
    // weight and the sun direction.
    ASSERT_EQ(ctx.childRequests.size(), 1u);
    EXPECT_EQ(ctx.childRequests[0].kind, 2);
    EXPECT_EQ(ctx.childRequests[0].flags, 8);
    expectNear(ctx.childRequests[0].weight, light() * 0.5f); // what filterLight gave
    EXPECT_EQ(ctx.childRequests[0].triple, Vector(0.0f, 0.0f, 1.0f));
    // The child's result slots are all left cleared.
    for (float f : ctx.child->childResult)
        EXPECT_EQ(f, 0.0f);
    ASSERT_EQ(setup.seen.size(), 1u);
    EXPECT_EQ(setup.seen[0], ctx.child.get());
    // Nine samples come from 3 subdivisions squared; the sample key is the fixed value the sampler
    // passes.
    EXPECT_EQ(ctx.sampleCount, 9);
    EXPECT_EQ(ctx.sampleKey, 904328191);
    // The child is released exactly once after sampling.
    EXPECT_EQ(ctx.child->releases, 1);

    // Shadow rays are traced in the child, from the biased hit point, into the cone.
    const auto& rays = ctx.child->shadowRays;
    ASSERT_EQ(rays.size(), 9u);
    const float cosR = model.model()->sunCosRadius;
    for (const auto& r : rays) {
        // The origin is the hit point (1, 2, 3) moved 0.2 along the normal, giving (1, 2, 3.2).
        // Every direction stays inside the cone, and each ray runs from 0 to 1e18 from object 42.
        EXPECT_EQ(r.origin, Vector(1.0f, 2.0f, 3.0f) + Vector(0.0f, 0.0f, 1.0f) * 0.2f);
        EXPECT_GE(r.direction.z, cosR - 1e-6f);
        EXPECT_EQ(r.minDistance, 0.0);
        EXPECT_EQ(r.maxDistance, 1e18);
        EXPECT_EQ(r.currentObject, 42);
        EXPECT_EQ(r.lastIn, 1.0f);
    }
    // Each random draw in the child asks for one dimension.
    for (int dim : ctx.child->randomDimensions)
        EXPECT_EQ(dim, 1);

    // Unshadowed samples hand twice the sun colour to the BRDF with the cone's weight.
    ASSERT_EQ(brdf.evals.size(), 9u);
    for (const auto& e : brdf.evals) {
        expectNear(e.light, light() * 2.0f, 1e-3f);
        expectNear(e.second, light() * 2.0f, 1e-3f);
        EXPECT_FLOAT_EQ(e.weight, 1.0f / (1.0f - cosR));
        EXPECT_EQ(e.flags, 3);
    }
    // The accumulated BRDF result is scaled once by 1/9, averaging the nine samples, so the result
    // equals one sample's light of twice the sun colour.
    ASSERT_EQ(brdf.scales.size(), 1u);
    EXPECT_FLOAT_EQ(brdf.scales[0], 1.0f / 9.0f);
    expectNear(result, light() * 2.0f, 1e-3f);
}

// With N · d = -1 the surface faces away from the whole cone, so neither a child context nor
// samples are made.
TEST_F(SunDirectLight, SurfaceFacingAwayGetsBlackWithoutSampling) {
    ctx.shade.shadingNormal = Vector(0.0f, 0.0f, -1.0f);
    EXPECT_EQ(run(), Vector());
    EXPECT_TRUE(ctx.childRequests.empty());
}

TEST_F(SunDirectLight, GrazingSurfaceWithinTheConeIsStillSampled) {
    const float cosR = model.model()->sunCosRadius;
    const float sinR = std::sqrt(1.0f - cosR * cosR);
    // Tilted so that N . d = -sinR / 2: part of the disc is still above the surface.
    const float nz = -0.5f * sinR;
    ctx.shade.shadingNormal = Vector(std::sqrt(1.0f - nz * nz), 0.0f, nz);
    run();
    // Here N · d is half of -sin R, yet the full 9 samples are still taken.
    EXPECT_EQ(ctx.childRequests.size(), 1u);
    EXPECT_EQ(ctx.sampleCount, 9);
}

// Size 0.01 pushes cos R past 0.999999, the point-like limit: no samples are taken even with 10
// subdivisions, and the light weight is the fixed 1e18.
TEST_F(SunDirectLight, PointLikeSunTakesNoSamplesWhateverTheSubdivs) {
    params.sizeMultiplier = 0.01f;
    params.shadowSubdivs = 10;
    model.setupSunSkyModel(params);
    ASSERT_GT(model.model()->sunCosRadius, 0.999999f);
    run();
    EXPECT_EQ(ctx.sampleCount, 0);
    EXPECT_EQ(QUtils::sunLightWeight(model.model()->sunCosRadius, 0), 1e18f);
}

// With a bias of 0 the origin is the hit point itself.
TEST_F(SunDirectLight, ZeroBiasStartsShadowRaysAtTheHitPoint) {
    params.shadowBias = 0.0f;
    model.setupSunSkyModel(params);
    run();
    ASSERT_FALSE(ctx.child->shadowRays.empty());
    for (const auto& r : ctx.child->shadowRays)
        EXPECT_EQ(r.origin, Vector(1.0f, 2.0f, 3.0f));
}

// The child's occlusion starts at 5 to show that the run clears it to 0 even though no shadow ray
// is traced.
TEST_F(SunDirectLight, WithoutShadowsNoRayIsTracedAndFullColourReachesTheBRDF) {
    ctx.child = std::make_unique<FakeLightingContext>();
    ctx.child->occlusion = Vector(5.0f, 5.0f, 5.0f);
    ctx.child->occlusionToLeave = Vector(1.0f, 1.0f, 1.0f); // would black out every sample
    run(0);
    EXPECT_TRUE(ctx.child->shadowRays.empty());
    EXPECT_EQ(ctx.child->occlusion, Vector());
    ASSERT_EQ(brdf.evals.size(), 9u);
    expectNear(brdf.evals[0].light, light() * 2.0f, 1e-3f);
}

TEST_F(SunDirectLight, ShadowsDarkenSamplesByTheOcclusion) {
    struct Case {
        Vector occlusion;
        float last;
        size_t evals;
        Vector factor;
    };
    const Case cases[] = {
        {{1.0f, 1.0f, 1.0f}, 1.0f, 0, {}},                   // fully blocked: the BRDF is not asked
        {{0.0f, 0.0f, 0.0f}, 0.0f, 0, {}},                   // nothing arrives
        {{0.25f, 0.5f, 2.0f}, 1.0f, 9, {0.75f, 0.5f, 0.0f}}, // coloured; never negative
    };
    // Each case uses a fresh context whose child leaves an occlusion and a last result after
    // shadow tracing. A sample's light is the full colour times 1 - occlusion per channel, held at
    // 0; a zero result or a fully blocked light skips the BRDF and leaves black.
    for (const Case& k : cases) {
        FakeLightingContext c;
        c.shade = ctx.shade;
        c.child = std::make_unique<FakeLightingContext>();
        c.child->occlusionToLeave = k.occlusion;
        c.child->resultToLeave = k.last;
        RecordingBRDF b;
        Vector r = QUtils::sunDirectLight(model, c, b, 1, nullptr);
        ASSERT_EQ(b.evals.size(), k.evals);
        Vector full = light() * 2.0f;
        Vector want(full.x * k.factor.x, full.y * k.factor.y, full.z * k.factor.z);
        expectNear(r, want, 1e-3f);
    }
}

// Evaluation flags are 3 by default. A context marked 0x10 gets 1 unless furtherSwitch1 is set and
// furtherSwitch2 is clear, and the switches alone, without the mark, change nothing.
TEST_F(SunDirectLight, DiffuseOnlyFlagsForMarkedContextsDependOnTheSwitches) {
    struct Case {
        int contextFlags, switch1, switch2, expected;
    };
    const Case cases[] = {
        {0, 0, 0, 3}, {0x10, 0, 0, 1}, {0x10, 1, 0, 3}, {0x10, 1, 1, 1}, {0, 1, 1, 3},
    };
    for (const Case& k : cases) {
        FakeLightingContext c;
        c.shade = ctx.shade;
        c.flags = k.contextFlags;
        c.settingsValue.furtherSwitch1 = k.switch1;
        c.settingsValue.furtherSwitch2 = k.switch2;
        RecordingBRDF b;
        QUtils::sunDirectLight(model, c, b, 1, nullptr);
        ASSERT_FALSE(b.evals.empty());
        EXPECT_EQ(b.evals[0].flags, k.expected) << k.contextFlags << k.switch1 << k.switch2;
    }
}

// A context of ray kind 3 takes no samples unless its flags include 0x100.
TEST_F(SunDirectLight, RayKindThreeSamplesNothingUnlessFlagged) {
    ctx.rayKind = 3;
    run();
    EXPECT_EQ(ctx.sampleCount, 0);
    FakeLightingContext c;
    c.shade = ctx.shade;
    c.rayKind = 3;
    c.flags = 0x100;
    QUtils::sunDirectLight(model, c, brdf, 1, nullptr);
    EXPECT_EQ(c.sampleCount, 9);
}

// Records the sample count it is handed and samples nothing.
class CountingContext : public FakeLightingContext {
public:
    void adaptiveSample(Vector& out, QUtils::AdaptiveColorSampler&, LightingContext&, int count,
                        int) override {
        sampleCount = count;
        out = Vector();
    }
};

// The count is held to the parameter's range 1..1000: beyond it the squared count would
// overflow, below it the sun would give no direct light.
TEST_F(SunDirectLight, SubdivsAreHeldToTheirRange) {
    struct Case {
        int subdivs, count;
    } cases[] = {{1000, 1000000}, {1001, 1000000}, {50000, 1000000}, {2147483647, 1000000}, {1, 1},
                 {2, 4},          {0, 1},          {-5, 1},          {-2147483647 - 1, 1}};
    for (const Case& k : cases) {
        params.shadowSubdivs = k.subdivs;
        model.setupSunSkyModel(params);
        CountingContext c;
        c.shade = ctx.shade;
        QUtils::sunDirectLight(model, c, brdf, 1, nullptr);
        EXPECT_EQ(c.sampleCount, k.count) << k.subdivs;
    }
}

// A holder that was never set up has no model: the result is black and no child context is
// requested.
TEST_F(SunDirectLight, EmptyModelIsBlack) {
    SunSkyModelHolder empty;
    EXPECT_EQ(QUtils::sunDirectLight(empty, ctx, brdf, 1, nullptr), Vector());
    EXPECT_TRUE(ctx.childRequests.empty());
}

// Random draws are consumed in order: two for the cone direction, the time only when motion blur
// is on, then two for a point on the emission disc.
TEST(SunPhoton, LeavesTheDiscInFrontOfTheSunTowardsTheScene) {
    SunSkyParams p;
    p.sunDirection = Vector(0.0f, 0.0f, 1.0f);
    p.position = Vector(10.0f, 20.0f, 300.0f);
    p.targetDistance = 250.0f;
    p.photonEmitRadius = 40.0f;
    SunSkyModelHolder model;
    model.setupSunSkyModel(p);
    const SunSkyModel& m = *model.model();

    for (int blur : {0, 1}) {
        FakeLightingContext ph;
        ph.settingsValue.motionBlurOn = blur;
        const float u1 = 0.3f, e1 = 0.6f, t = 0.9f, u2 = 0.25f, e2 = 0.125f;
        ph.photonRandoms =
            blur ? std::deque<float>{u1, e1, t, u2, e2} : std::deque<float>{u1, e1, u2, e2};
        QUtils::emitSunPhoton(model, ph, 2.0f);
        ASSERT_EQ(ph.photons.size(), 1u);
        const auto& photon = ph.photons[0];
        Vector w =
            QUtils::sunConeDirection(m.basis1, m.basis2, m.sunDirection, m.sunCosRadius, u1, e1);
        const float r = 0.5f * 40.0f; // sqrt(0.25) x radius
        // The disc centre is position minus the sun direction times targetDistance, here (10, 20,
        // 50), pushed out 250 along w. The point is then offset in the b1, b2 plane by radius
        // sqrt(u2) × photonEmitRadius at angle 2π e2, and the photon travels along -w.
        Vector origin = p.position - m.sunDirection * 250.0f + w * 250.0f +
                        m.basis1 * (r * std::cos(6.2831855f * e2)) +
                        m.basis2 * (r * std::sin(6.2831855f * e2));
        expectNear(photon.origin, origin, 1e-3f);
        expectNear(photon.direction, -w);
        // Without motion blur the time is 0.
        EXPECT_EQ(photon.time, blur ? double(t) : 0.0);
        EXPECT_EQ(photon.maxDistance, 1e18);
        EXPECT_EQ(photon.color, Vector(1.0f, 1.0f, 1.0f));
        EXPECT_EQ(photon.a, 0.0);
        EXPECT_EQ(photon.b, 0.0);
        // The expected photon colour is the disc colour times the emit radius squared, times 2,
        // times 1 - cos R; only the x and z channels are checked.
        const float power = 40.0f * 40.0f * 2.0f * (1.0f - m.sunCosRadius);
        EXPECT_FLOAT_EQ(ph.photonColor.x, m.sunDiscColor.r * power);
        EXPECT_FLOAT_EQ(ph.photonColor.z, m.sunDiscColor.b * power);
    }
}

// With no physical scale the multiplier becomes multiplier × π / 1500. With one, π times the
// multiplier goes through scalePhysical, here 2 × π halved to π.
TEST(SunPhotometricScale, PiTimesTheMultiplierInDisplayUnits) {
    struct Half : QUtils::PhysicalScale {
        float scalePhysical(float v) const override { return v * 0.5f; }
    } half;
    SunSkyParams p;
    p.intensityMultiplier = 1.0f;
    QUtils::applySunPhotometricScale(p, nullptr);
    EXPECT_FLOAT_EQ(p.intensityMultiplier, 3.14159265f / 1500.0f);
    p.intensityMultiplier = 2.0f;
    QUtils::applySunPhotometricScale(p, &half);
    EXPECT_FLOAT_EQ(p.intensityMultiplier, 3.14159265f);
    // A clear photometricScaleFlag leaves the multiplier as given; the first two calls show that
    // the default record has it set.
    p.photometricScaleFlag = 0;
    p.intensityMultiplier = 2.0f;
    QUtils::applySunPhotometricScale(p, &half);
    EXPECT_EQ(p.intensityMultiplier, 2.0f);
}

} // namespace
