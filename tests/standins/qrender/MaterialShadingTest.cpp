// Shading through materials: the renderer's context (rays continuing through a slab, direct
// light of lights, the forward trace, the host shade context), the driver's material calls and
// light-map pre-pass in order, the switch that hides the maps, and hit buffers that repeat bit
// for bit with any thread count.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "RenderScenes.h"
#include "TestMaterial.h"
#include "irradiance/IrradianceMap.h"
#include "plugins/sky/WhiteBRDF.h"
#include "standins/host/Interface.h"
#include "standins/qrender/RenderContext.h"
#include "standins/qrender/RenderDriver.h"
#include "standins/qrender/RenderLights.h"
#include "standins/quon/QuonCore.h"
#include "tests/support/TestShadeContext.h"

namespace {

using namespace QUtils;
using qktest::ShapePrimitive;
using qktest::ShapeSpec;
using qrendertest::TestMaterial;

// The slab's top face lies at z = 0 and its bottom face at z = -depth, as the hit points in the
// tests below show. A half size of 50 makes it much wider than any ray offset used here.
ShapeSpec slabSpec(float depth) {
    ShapeSpec s;
    s.kind = ShapeSpec::Slab;
    s.depth = depth;
    s.halfSize = 50.0f;
    return s;
}

// Centred on the origin; tests place it with translation().
ShapeSpec sphereSpec(float radius) {
    ShapeSpec s;
    s.kind = ShapeSpec::Sphere;
    s.radius = radius;
    return s;
}

// Only the offset is set; the rest of the transform keeps its default.
Transform translation(const Vector& v) {
    Transform t;
    t.offs = v;
    return t;
}

// A core with primitives registered directly, and renderer contexts over it.
struct DirectScene {
    // Holds the ray server the primitives are registered with. scene.core is pointed at it in the
    // constructor, before any context is made.
    QuonCore core;
    RenderScene scene;
    // The ray server is given raw pointers, so these owners keep each primitive alive as long as
    // the scene.
    std::vector<std::unique_ptr<ShapePrimitive>> prims;

    DirectScene() { scene.core = &core; }
    void add(const ShapeSpec& spec, const Transform& tm, Shadeable* shadeable = nullptr) {
        // The registration value is read before the primitive is added. It is used both as the
        // registration argument and, offset by kScenePrimitiveIdBase, as the primitive's id.
        int value = core.getRayServer().getRegistrationValue();
        prims.push_back(std::make_unique<ShapePrimitive>(spec, tm, shadeable,
                                                         qktest::kScenePrimitiveIdBase + value));
        core.getRayServer().addStaticPrimitive(prims.back().get(), 0, value);
    }
    // A context set up where the ray from o along d first hits.
    std::unique_ptr<RenderContext> hitFrom(const Vector& o, const Vector& d) {
        // The first context in the tree; contexts built with the same third argument repeat their
        // random numbers (see the pool test below).
        auto c = std::make_unique<RenderContext>(scene, 0, 7u);
        c->ray.setRay(o, d);
        // traceRay returns 1 on a hit; setupAtHit then fills shade with the point and normal of
        // that hit.
        EXPECT_EQ(c->traceRay(), 1);
        c->setupAtHit();
        return c;
    }
};

TEST(RenderContextRays, AChildRayThroughTheSlabReportsTheSlabsDepth) {
    struct Case {
        float depth;
        Vector direction;
        float expected; // distance travelled inside
    };
    // A 45-degree ray. Inside a slab 2 deep it travels 2 / cos 45° = 2√2, about 2.83.
    const float s = std::sqrt(0.5f);
    const Case cases[] = {
        {3.0f, {0, 0, -1}, 3.0f},
        {0.25f, {0, 0, -1}, 0.25f},
        // A slanted ray travels depth / cos inside; the direction need not be of unit length.
        {2.0f, {s, 0, -s}, 2.0f * std::sqrt(2.0f)},
        {2.0f, {0, 0, -4}, 2.0f},
    };
    for (const Case& c : cases) {
        DirectScene d;
        d.add(slabSpec(c.depth), Transform());
        auto top = d.hitFrom(Vector(0.3f, -0.2f, 10.0f), c.direction);
        EXPECT_EQ(top->exitFlag, 0);
        EXPECT_NEAR(top->shade.point.z, 0.0f, 1e-5f);
        // The child gets the parent's flags ORed with the argument and one more level of
        // sssNesting, and starts at the parent's hit.
        LightingContext* inside = top->continueThrough(0x200900);
        EXPECT_EQ(inside->sssNesting, top->sssNesting + 1);
        EXPECT_EQ(inside->flags, top->flags | 0x200900);
        ASSERT_EQ(inside->traceRay(), 1) << c.depth;
        // The distances are ray parameters, so they are scaled by the direction's length. For
        // (0,0,-4) and depth 2 the span is 0.5, and 0.5 × 4 = 2.
        double travelled = (inside->ray.bestDistance - inside->ray.tMin) * length(c.direction);
        EXPECT_NEAR(travelled, c.expected, 1e-4) << c.depth;
        inside->setupAtHit();
        // exitFlag 1 marks a hit on the way out through the bottom face, whose normal points along
        // -z.
        EXPECT_EQ(inside->exitFlag, 1);
        EXPECT_NEAR(inside->shade.point.z, -c.depth, 1e-4f);
        EXPECT_NEAR(inside->normal().z, -1.0f, 1e-6f);
        // Hands the child back to its parent's pool; the parent is freed by unique_ptr.
        inside->release();
    }
}

// The slab spans z 0 to -1 and the sphere's top is at z = -4, so from z = 10 the sphere is 14
// away.
TEST(RenderContextRays, AContinuingRayFindsTheNextObjectBeyondTheExit) {
    DirectScene d;
    d.add(slabSpec(1.0f), Transform());
    d.add(sphereSpec(1.0f), translation(Vector(0, 0, -5)));
    auto top = d.hitFrom(Vector(0, 0, 10), Vector(0, 0, -1));
    LightingContext* inside = top->continueThrough(0);
    ASSERT_EQ(inside->traceRay(), 1);
    inside->setupAtHit();
    LightingContext* beyond = inside->continueThrough(0);
    ASSERT_EQ(beyond->traceRay(), 1);
    // 14 is measured from the first ray's origin, so a continuing ray keeps the original
    // parameterisation and only moves tMin past the exit.
    EXPECT_NEAR(beyond->ray.bestDistance, 14.0, 1e-4);
    beyond->release();
    inside->release();
}

TEST(RenderContextLights, WhiteBRDFUnderAUnitDirectionalLightGivesTheCosine) {
    DirectScene d;
    d.add(slabSpec(1.0f), Transform());
    auto top = d.hitFrom(Vector(0, 0, 10), Vector(0, 0, -1));
    WhiteBRDF white;
    for (float degrees : {0.0f, 30.0f, 60.0f, 89.0f, 120.0f, 180.0f}) {
        float a = degrees * 3.14159265f / 180.0f;
        // The light travels along (-sin a, 0, -cos a), straight down at 0°. Its cosine with the
        // top normal +z is cos a: 0.5 at 60°, clamped to 0 at 120° and 180°.
        DirectionalLight light(Vector(-std::sin(a), 0.0f, -std::cos(a)));
        d.scene.lights = {&light};
        // Both values of lightSampling must give the same result.
        for (int sampling : {0, 1}) {
            d.core.getSequenceData().lightSampling = sampling;
            Vector c = top->directLight(white);
            float expected = std::max(0.0f, std::cos(a));
            EXPECT_NEAR(c.x, expected, 1e-6f) << degrees << " sampling " << sampling;
            EXPECT_EQ(c.x, c.y);
            EXPECT_EQ(c.y, c.z);
        }
    }
}

TEST(RenderContextLights, ShadowRaysAndPointLights) {
    DirectScene d;
    d.add(slabSpec(1.0f), Transform());
    auto top = d.hitFrom(Vector(0, 0, 10), Vector(0, 0, -1));
    WhiteBRDF white;
    // A point light 4 above the hit with intensity 8 adds 8 / 4² = 0.5, and the sun adds 2.
    PointLight point(Vector(0, 0, 4), Vector(8, 8, 8));
    DirectionalLight sun(Vector(0, 0, -1), Vector(2, 2, 2));
    d.scene.lights = {&point, &sun};
    // 8 / 4^2 straight above, plus 2.
    EXPECT_NEAR(top->directLight(white).x, 2.5f, 1e-6f);
    // A sphere between the point light and the slab shadows both lights.
    d.add(sphereSpec(0.5f), translation(Vector(0, 0, 2)));
    EXPECT_EQ(top->directLight(white).x, 0.0f);
    // With shadows off, the sun passes the blocking sphere and adds its 2 again, while the point
    // light stays blocked.
    sun.shadows = 0;
    EXPECT_NEAR(top->directLight(white).x, 2.0f, 1e-6f);
    // A light behind the slab does not light its top face; the bottom face sees it.
    DirectionalLight behind(Vector(0, 0, 1));
    d.scene.lights = {&behind};
    EXPECT_EQ(top->directLight(white).x, 0.0f);
    // A continuing ray is traced down to the slab's bottom face, where the light from behind is
    // measured.
    LightingContext* inside = top->continueThrough(0);
    ASSERT_EQ(inside->traceRay(), 1);
    inside->setupAtHit();
    EXPECT_NEAR(inside->directLight(white).x, 1.0f, 1e-6f);
    inside->release();
}

TEST(RenderContextRays, TheForwardTraceShadesWhatTheRayReaches) {
    DirectScene d;
    // The colour rays get when they leave the scene.
    d.scene.environment = Vector(0.1f, 0.2f, 0.3f);
    d.add(slabSpec(1.0f), Transform());
    auto top = d.hitFrom(Vector(0, 0, 10), Vector(0, 0, -1));
    LightingContext* exit = top->continueThrough(0);
    ASSERT_EQ(exit->traceRay(), 1);
    exit->setupAtHit();
    WhiteBRDF white;
    // Nothing beyond the slab: the environment.
    white.traceBSDFForward(*exit, 1);
    EXPECT_EQ(exit->resultColor, Vector(0.1f, 0.2f, 0.3f));
    EXPECT_EQ(exit->resultAlpha, Vector(1, 1, 1));
    exit->release();
}

TEST(RenderContextRays, IndirectLightIsTheEnvironmentOrOneBounce) {
    DirectScene d;
    d.scene.environment = Vector(0.5f, 0.5f, 0.5f);
    d.add(slabSpec(1.0f), Transform());
    auto top = d.hitFrom(Vector(0, 0, 10), Vector(0, 0, -1));
    Vector env;
    // With the scene's default bounce setting the result is the environment colour.
    top->indirectLight(env);
    EXPECT_EQ(env, Vector(0.5f, 0.5f, 0.5f));
    // Bounce rays from the open top face all leave the scene.
    d.scene.bounceSamples = 16;
    Vector bounce;
    top->indirectLight(bounce);
    EXPECT_EQ(bounce, Vector(0.5f, 0.5f, 0.5f));
    // Disabled, the result is zero and overwrites the 9s already in the vector.
    top->setIndirectEnabled(false);
    Vector off(9, 9, 9);
    top->indirectLight(off);
    EXPECT_EQ(off, Vector());
}

TEST(RenderContextRays, ChildrenComeBackToTheirPoolAndRandomNumbersRepeat) {
    DirectScene d;
    // The two contexts differ only in their second argument and share the third (42u), and each
    // draw i % 3 gives the same value in both, always within [0, 1).
    RenderContext a(d.scene, 0, 42u), b(d.scene, 3, 42u);
    for (int i = 0; i < 20; ++i) {
        float x = a.random(i % 3);
        EXPECT_EQ(x, b.random(i % 3));
        EXPECT_TRUE(x >= 0.0f && x < 1.0f);
    }
    // The arguments are the ray kind, the path weight, flags ORed into the child's, and the
    // context colour, as the checks below read back.
    LightingContext* c1 = a.makeChild(2, Vector(0.5f, 0.5f, 0.5f), 8, Vector(1, 2, 3));
    EXPECT_EQ(c1->rayKind, 2);
    EXPECT_EQ(c1->pathWeight, Vector(0.5f, 0.5f, 0.5f));
    EXPECT_EQ(c1->contextColor, Vector(1, 2, 3));
    EXPECT_EQ(c1->flags & 8, 8);
    c1->childResult[0] = 5.0f;
    c1->release();
    LightingContext* c2 = a.makeChild(2, Vector(1, 1, 1), 0, Vector());
    // A released child is the next one handed out.
    EXPECT_EQ(c2, c1);
    // A reused child keeps its six result floats from before.
    EXPECT_EQ(c2->childResult[0], 5.0f);
    // c2 is still in use, so the pool hands out a different child.
    LightingContext* c3 = a.makeChild(2, Vector(1, 1, 1), 0, Vector());
    EXPECT_NE(c3, c2);
    c3->release();
    c2->release();
}

TEST(RenderContextHost, TheHostShadeContextCarriesTheRendererContext) {
    DirectScene d;
    d.add(slabSpec(1.0f), Transform());
    auto top = d.hitFrom(Vector(1, 2, 10), Vector(0, 0, -1));
    // The hit is at (1, 2, 0) on the top face, so the host context reports that point and normal
    // +z.
    ShadeContext* sc = top->hostShadeContext();
    ASSERT_NE(sc, nullptr);
    // Gets the renderer context back from the host shade context.
    QuonShadeContextData* data = quonShadeContextData(*sc);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->context, top.get());
    EXPECT_FLOAT_EQ(sc->P().x, 1.0f);
    EXPECT_FLOAT_EQ(sc->Normal().z, 1.0f);

    // The material's host Shade shades through its BSDF at such a context.
    std::vector<std::string> log;
    TestMaterial mtl(log);
    mtl.colour = Vector(0.5f, 1.0f, 0.25f);
    DirectionalLight light(Vector(0, 0, -1));
    d.scene.lights = {&light};
    // With a unit light straight down the cosine is 1, so the shaded colour equals the material
    // colour.
    mtl.Shade(*sc);
    EXPECT_FLOAT_EQ(sc->out.c.r, 0.5f);
    EXPECT_FLOAT_EQ(sc->out.c.b, 0.25f);
    // Elsewhere it shades black.
    TestShadeContext plain;
    plain.out.c = Color(1, 1, 1);
    mtl.Shade(plain);
    EXPECT_EQ(plain.out.c.r, 0.0f);
}

// Records its calls in the material's log; maps from the core's factory.
class LoggingOwner final : public IrradianceMapOwner {
public:
    explicit LoggingOwner(TestMaterial& m, std::string name) : mtl_(m), name_(name) {}
    IrradianceMap* createMap(void*) override {
        mtl_.note(name_ + " createMap");
        return newDefaultIrradianceMap();
    }
    void deleteMap(IrradianceMap* map) override {
        mtl_.note(name_ + " deleteMap");
        deleteDefaultIrradianceMap(map);
    }
    void buildMap(IrradianceMapHolder* holder) override {
        mtl_.note(name_ + " buildMap");
        holder->map->build(kIrradianceBuildAll);
    }

private:
    TestMaterial& mtl_;
    std::string name_;
};

// ResetScene runs before and after each test, so nodes and their materials never outlive one test.
struct DriverScene : ::testing::Test {
    std::vector<std::string> log;
    // Owned by the scene once a node takes them (ResetScene deletes them).
    TestMaterial* slabMtl = nullptr;
    TestMaterial* sphereMtl = nullptr;
    std::unique_ptr<DirectionalLight> front, back;
    std::unique_ptr<PointLight> point;

    void SetUp() override {
        GetCOREInterface()->ResetScene();
        slabMtl = new TestMaterial(log);
        slabMtl->colour = Vector(0.8f, 0.6f, 0.4f);
        front = qktest::lightInFront();
        back = qktest::lightBehind(0.5f);
        point = std::make_unique<PointLight>(Vector(3, 2, 6), Vector(20, 20, 20));
    }
    void TearDown() override { GetCOREInterface()->ResetScene(); }

    // A 24 × 24 top view with all three lights and a dim environment colour.
    RenderSettings settings(int threads) {
        RenderSettings s = qktest::topView(24);
        s.threads = threads;
        s.lights = {front.get(), back.get(), point.get()};
        s.environment = Vector(0.05f, 0.1f, 0.2f);
        return s;
    }
};

// The expected order: update and begin calls, one map per owner in owner order, the pre-pass
// (shade kind 3) before the maps are built, the main shade (kind 0), and then the maps deleted in
// the same order before the end calls.
TEST_F(DriverScene, MaterialsAndTheLightMapPrepassRunInTheRenderersOrder) {
    qktest::addSlab(2.0f, 3.0f, Matrix3(), slabMtl);
    LoggingOwner first(*slabMtl, "first"), second(*slabMtl, "second");
    slabMtl->owners = {&first, &second};
    RenderSettings s = settings(1);
    s.channels = {4};
    // An 8 × 8 pre-pass can place at most 64 points.
    s.prepassWidth = s.prepassHeight = 8;
    RenderDriver driver(s);
    driver.addNode(GetCOREInterface()->GetRootNode()->GetChildNode(0));
    ASSERT_EQ(driver.render(), 1);
    EXPECT_EQ(log, (std::vector<std::string>{
                       "Update", "RenderBegin", "addRenderChannel 4", "renderBegin",
                       "first createMap", "second createMap", "frameBegin", "shade kind 3",
                       "first buildMap", "second buildMap", "shade kind 0", "frameEnd",
                       "first deleteMap", "second deleteMap", "renderEnd", "RenderEnd"}));
    // Each owner's map is given to the material by its index, 0 and then 1.
    EXPECT_EQ(slabMtl->mapIndices, (std::vector<int>{0, 1}));
    EXPECT_GT(driver.prepassPoints(), 0);
    EXPECT_LE(driver.prepassPoints(), 64);
}

// An owner whose maps ask for the pre-pass rates first ... second.
class RateOwner final : public IrradianceMapOwner {
public:
    // The two rates are written into each map it creates, so the driver reads them when it plans
    // the pre-pass.
    RateOwner(int first, int second) : first_(first), second_(second) {}
    IrradianceMap* createMap(void*) override {
        IrradianceMap* m = newDefaultIrradianceMap();
        IrradianceMapParams p = defaultIrradianceMapParams();
        p.firstRate = first_;
        p.secondRate = second_;
        m->setParams(1, &p, 1);
        return m;
    }
    void deleteMap(IrradianceMap* map) override { deleteDefaultIrradianceMap(map); }
    void buildMap(IrradianceMapHolder* holder) override { holder->map->build(kIrradianceBuildAll); }

private:
    int first_, second_;
};

// Rate -1 gives 12 × 12 points, 0 gives 24 × 24, and -3..-1 adds up 3², 6² and 12². Rates beyond
// the range clamp to one point for the image, or to 4 × 4 a pixel (96 × 96).
TEST_F(DriverScene, ThePrepassPlacesItsPointsByTheRatesOfTheMaps) {
    // A slab that fills the 24 x 24 view: every pre-pass ray hits it. Rate r: a grid of
    // 24 x 2^r points each way, one pass for each rate between the maps' lowest and highest.
    qktest::addSlab(1.0f, 50.0f, Matrix3(), slabMtl);
    INode* node = GetCOREInterface()->GetRootNode()->GetChildNode(0);
    struct Case {
        std::vector<std::pair<int, int>> rates;
        int points;
    };
    const Case cases[] = {
        {{{-1, -1}}, 12 * 12},
        {{{0, 0}}, 24 * 24},
        {{{-3, -1}}, 3 * 3 + 6 * 6 + 12 * 12},
        // Two maps: from the lowest rate of either to the highest; rates the wrong way round.
        {{{-2, -2}, {-1, -1}}, 6 * 6 + 12 * 12},
        {{{-1, -2}}, 6 * 6 + 12 * 12},
        // Far beyond the useful range: one point for the image up to 4 x 4 a pixel.
        {{{-100, -100}}, 1},
        {{{100, 100}}, 96 * 96},
    };
    for (const Case& c : cases) {
        std::vector<std::unique_ptr<RateOwner>> owners;
        slabMtl->owners.clear();
        for (auto [first, second] : c.rates) {
            owners.push_back(std::make_unique<RateOwner>(first, second));
            slabMtl->owners.push_back(owners.back().get());
        }
        RenderDriver driver(settings(2));
        driver.addNode(node);
        driver.render();
        // Cases are labelled by their first rate.
        EXPECT_EQ(driver.prepassPoints(), c.points) << c.rates.front().first;
    }
}

TEST_F(DriverScene, WithoutARequestNoPrepassRunsAndTheSwitchHidesTheMaps) {
    qktest::addSlab(2.0f, 3.0f, Matrix3(), slabMtl);
    INode* node = GetCOREInterface()->GetRootNode()->GetChildNode(0);
    {
        RenderDriver driver(settings(1));
        driver.addNode(node);
        driver.render();
        EXPECT_EQ(driver.prepassPoints(), 0);
        // With no map owners, the material is never shaded for a pre-pass.
        EXPECT_EQ(std::count(log.begin(), log.end(), "shade kind 3"), 0);
    }
    LoggingOwner owner(*slabMtl, "owner");
    slabMtl->owners = {&owner};
    for (bool enabled : {true, false}) {
        slabMtl->mapsSeen.clear();
        RenderDriver driver(settings(2));
        // mapsSeen gets one entry for each shade, true when the material saw the maps, so every
        // entry must follow the switch.
        driver.core().setIrradianceMapsEnabled(enabled);
        driver.addNode(node);
        driver.render();
        ASSERT_FALSE(slabMtl->mapsSeen.empty());
        for (bool seen : slabMtl->mapsSeen)
            EXPECT_EQ(seen, enabled);
    }
}

// Hits are compared with sameBits and channels with memcmp, so a change in any bit counts, even
// one that float comparison would treat as equal.
void expectSameBuffers(RenderDriver& a, RenderDriver& b, int channel) {
    ASSERT_EQ(a.frameCount(), b.frameCount());
    for (size_t f = 0; f < a.frameCount(); ++f) {
        ASSERT_EQ(a.hits(f).size(), b.hits(f).size());
        for (size_t i = 0; i < a.hits(f).size(); ++i)
            EXPECT_TRUE(a.hits(f)[i].sameBits(b.hits(f)[i])) << "frame " << f << " pixel " << i;
        const auto& ca = a.channel(f, channel);
        const auto& cb = b.channel(f, channel);
        ASSERT_EQ(ca.size(), cb.size());
        EXPECT_EQ(std::memcmp(ca.data(), cb.data(), ca.size() * sizeof(Vector)), 0);
        EXPECT_EQ(a.channelIntegers(f), b.channelIntegers(f));
    }
}

TEST_F(DriverScene, HitBuffersWithMaterialsAreTheSameBitForBitOnOneAndEightThreads) {
    // The slab is tilted 0.3 about x and the sphere is moved off its centre, so that pixels see
    // each object and some see neither.
    INode* slab = qktest::addSlab(1.0f, 4.0f, RotateXMatrix(0.3f), slabMtl);
    Matrix3 up;
    up.SetTrans(Point3(1.0f, -0.5f, 2.0f));
    sphereMtl = new TestMaterial(log);
    sphereMtl->colour = Vector(0.2f, 0.9f, 0.3f);
    INode* sphere = qktest::addSphere(1.5f, up, sphereMtl);
    auto run = [&](int threads) {
        RenderSettings s = settings(threads);
        // With bounce samples on, the buffers also depend on the random numbers, and they must
        // still match across thread counts.
        s.bounceSamples = 3;
        s.channels = {7};
        // Two frames, 0 and 160, are each compared.
        s.frames = {0, 160};
        auto d = std::make_unique<RenderDriver>(s);
        d->addNode(slab);
        d->addNode(sphere);
        d->render();
        return d;
    };
    auto one = run(1);
    auto eight = run(8);
    expectSameBuffers(*one, *eight, 7);

    // The channel holds the shaded colour where the materials shaded, and the integer 1 marks
    // those pixels; some pixels see each object and some the environment only.
    int slabHits = 0, sphereHits = 0, misses = 0;
    const auto& hits = one->hits(0);
    for (size_t i = 0; i < hits.size(); ++i) {
        if (!hits[i].hit) {
            ++misses;
            EXPECT_EQ(one->channelIntegers(0)[i], 0);
            continue;
        }
        (hits[i].typeCode == 20 ? slabHits : sphereHits)++;
        EXPECT_EQ(one->channelIntegers(0)[i], 1);
        EXPECT_EQ(one->channel(0, 7)[i], hits[i].color);
        EXPECT_EQ(hits[i].alpha, 1.0f);
    }
    EXPECT_GT(slabHits, 0);
    EXPECT_GT(sphereHits, 0);
    EXPECT_GT(misses, 0);
    // Channel 99 was never requested, so it is empty.
    EXPECT_TRUE(one->channel(0, 99).empty());
}

} // namespace
