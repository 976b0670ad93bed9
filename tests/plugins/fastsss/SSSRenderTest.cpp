// The SSS material through the render driver on the test scenes: the Fast path's pre-pass and
// main pass give the known answer on a lit slab, with any radii, and through the back-scatter
// map from a light behind it; Fast and Naive agree where their models meet, and differ as
// their formulas say under a white environment; the renderer's light loop lights secondary
// rays and, under the global switch, every ray; renders on 1 and 8 threads give the same hit
// buffers and light maps bit for bit (Naive and Fast, whether or not the pre-pass covers the
// points); nothing stays behind after render end.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "irradiance/IrradianceMap.h"
#include "plugins/fastsss/SSSClassDesc.h"
#include "plugins/fastsss/SSSParamBlock.h"
#include "plugins/fastsss/SSSShading.h"
#include "plugins/fastsss/SkeletonTexmap.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/Interface.h"
#include "standins/qrender/RenderContext.h"
#include "standins/qrender/RenderDriver.h"
#include "tests/support/RenderScenes.h"
#include "tests/support/TestTexmaps.h"

namespace {

using namespace fastsss;
using QUtils::Vector;

// A bump map that counts its normal perturbations (and perturbs nothing).
class CountingBumpMap final : public ConstantTexmap {
public:
    CountingBumpMap() : ConstantTexmap(AColor(0.0f, 0.0f, 0.0f, 1.0f)) {}
    Point3 EvalNormalPerturb(ShadeContext&) override {
        ++perturbs;
        return Point3(0.0f, 0.0f, 0.0f);
    }
    std::atomic<int> perturbs{0};
};

const Vector kS(0.616f, 0.584f, 0.357f);
const Vector kDPrime(0.3072f, 0.0f, 0.0f);

class SSSRenderTest : public ::testing::Test {
protected:
    void SetUp() override { GetCOREInterface()->ResetScene(); }
    void TearDown() override { GetCOREInterface()->ResetScene(); }

    // A material owned by the scene node it is given to.
    static SkeletonTexmap* material(int algo) {
        auto* m = static_cast<SkeletonTexmap*>(
            static_cast<ReferenceMaker*>(GetSkeletonTexmapDesc()->Create()));
        m->GetParamBlock(0)->SetValue(algorithm, 0, algo);
        return m;
    }
    static INode* slab(SkeletonTexmap* m, float depth = 1.0f) {
        return qktest::addSlab(depth, 50.0f, Matrix3(), m);
    }
    // Renders the node from above under one unit light in front, with environment colour env.
    std::unique_ptr<QUtils::RenderDriver> render(INode* node, Vector env, int threads = 1,
                                                 int size = 8) {
        QUtils::RenderSettings s = qktest::topView(size);
        s.threads = threads;
        s.environment = env;
        light_ = qktest::lightInFront();
        s.lights = {light_.get()};
        auto d = std::make_unique<QUtils::RenderDriver>(s);
        d->addNode(node);
        d->render();
        return d;
    }

    // A sphere of radius 5 whose material's radii are small against it.
    static INode* smallRadiusSphere(int algo) {
        SkeletonTexmap* m = material(algo);
        IParamBlock2* pb = m->GetParamBlock(0);
        pb->SetValue(shallow_radius, 0, 0.05f);
        pb->SetValue(deep_radius, 0, 0.1f);
        pb->SetValue(back_radius, 0, 0.1f);
        return qktest::addSphere(5.0f, Matrix3(), m);
    }

    std::unique_ptr<QUtils::DirectionalLight> light_;
};

void expectRelative(const Vector& v, const Vector& want, float rel, const char* what) {
    EXPECT_NEAR(v.x, want.x, rel * std::fabs(want.x) + 1e-6f) << what;
    EXPECT_NEAR(v.y, want.y, rel * std::fabs(want.y) + 1e-6f) << what;
    EXPECT_NEAR(v.z, want.z, rel * std::fabs(want.z) + 1e-6f) << what;
}

TEST_F(SSSRenderTest, FastPathOnALitSlabGivesTheKnownAnswer) {
    const Vector e(0.2f, 0.3f, 0.4f);
    SkeletonTexmap* m = material(kAlgorithmFast);
    auto d = render(slab(m), e);
    EXPECT_GT(d->prepassPoints(), 0);
    // The pre-pass stores L = (s + d')(0.875 + E); a primary ray adds (s + d') E.
    const Vector diffuse = kS + kDPrime;
    const Vector l = mul(diffuse, Vector(0.875f, 0.875f, 0.875f) + e);
    const Vector want = mul(diffuse, e) + l;
    for (const QUtils::HitSample& h : d->hits(0)) {
        ASSERT_EQ(h.hit, 1);
        // The RGBE packing of the map keeps about 1%.
        expectRelative(h.color, want, 0.01f, "Fast");
        EXPECT_FLOAT_EQ(h.alpha, 1.0f);
    }
    // After render end: no BSDF lists, no channel list, no registered owner.
    EXPECT_FALSE(m->bsdfPool().hasLists());
    EXPECT_EQ(m->renderChannels().capacity(), 0);
    EXPECT_EQ(d->core().irradianceMapOwnerCount(), 0);
}

TEST_F(SSSRenderTest, RadiiAtBothEndsOfTheirRangesOnOneMapGiveTheKnownAnswer) {
    // The shallow and deep lookups share one map; radii far apart (a tiny one interpolates
    // nothing, a huge one the whole slab) must neither hang nor change the slab's answer.
    const Vector e(0.2f, 0.3f, 0.4f);
    const Vector diffuse = kS + kDPrime;
    const Vector want = mul(diffuse, e) + mul(diffuse, Vector(0.875f, 0.875f, 0.875f) + e);
    const std::pair<float, float> radii[] = {
        {1e-6f, 10.0f}, {0.01f, 1e9f}, {1e9f, 1e-6f}, {0.0f, 3.0f}};
    for (auto [shallow, deep] : radii) {
        SkeletonTexmap* m = material(kAlgorithmFast);
        m->GetParamBlock(0)->SetValue(shallow_radius, 0, shallow);
        m->GetParamBlock(0)->SetValue(deep_radius, 0, deep);
        auto d = render(slab(m), e, 2, 16);
        for (const QUtils::HitSample& h : d->hits(0))
            expectRelative(h.color, want, 0.01f, "radii");
        GetCOREInterface()->ResetScene();
    }
}

TEST_F(SSSRenderTest, WithoutMapsTheFastPathFallsBackToTheBackScatter) {
    SkeletonTexmap* m = material(kAlgorithmFast);
    QUtils::RenderSettings s = qktest::topView(4);
    auto light = qktest::lightInFront();
    s.lights = {light.get()};
    QUtils::RenderDriver d(s);
    d.core().setIrradianceMapsEnabled(false);
    d.addNode(slab(m));
    d.render();
    // No environment, backscatter_depth 0: the surface gets nothing but black back-scatter.
    for (const QUtils::HitSample& h : d.hits(0))
        EXPECT_EQ(h.color, Vector());
}

TEST_F(SSSRenderTest, TheBackScatterMapCarriesALightBehindTheSlab) {
    // A slab of depth 1 lit only from behind, seen from far away along its normal (so every
    // camera ray crosses it along 1). The top face gets no direct light and no environment;
    // the back-scatter map's samples exit at the bottom, lit there with b' along the normal
    // (the lobe 0.875), weight 1 - 1 / depth, and the forward trace beyond sees black.
    const Vector bPrime(0.0768f, 0.0f, 0.0f);
    for (float depth : {2.0f, 4.0f, 0.5f}) {
        SkeletonTexmap* m = material(kAlgorithmFast);
        m->GetParamBlock(0)->SetValue(backscatter_depth, 0, depth);
        QUtils::RenderSettings s = qktest::topView(8, 2000.0f, 0.006f);
        auto behind = qktest::lightBehind();
        s.lights = {behind.get()};
        QUtils::RenderDriver d(s);
        d.addNode(slab(m));
        d.render();
        const float weight = std::max(0.0f, 1.0f - 1.0f / depth);
        for (const QUtils::HitSample& h : d.hits(0)) {
            ASSERT_EQ(h.hit, 1);
            expectRelative(h.color, bPrime * (0.875f * weight), 0.01f, "back-scatter");
        }
        GetCOREInterface()->ResetScene();
    }
}

TEST_F(SSSRenderTest, FastAndNaiveAgreeOnTheSlab) {
    // Without environment light both give the direct light (s + d') 0.875 of the top face:
    // Fast from the map, Naive as the mean of the exit points' weighted direct light. Naive's
    // 64 stratified samples choose the deep layer for 11 of them where C = 0.1648 asks for
    // 10.5, which moves its layers' shares by up to 5% of the deep one: 1.5% overall.
    auto fast = render(slab(material(kAlgorithmFast)), Vector());
    const Vector fastColor = fast->hits(0)[0].color;
    GetCOREInterface()->ResetScene();
    auto naive = render(slab(material(kAlgorithmNaive)), Vector());
    const Vector want = (kS + kDPrime) * 0.875f;
    expectRelative(fastColor, want, 0.01f, "Fast");
    for (const QUtils::HitSample& h : naive->hits(0)) {
        expectRelative(h.color, want, 0.015f, "Naive");
        expectRelative(h.color, fastColor, 0.025f, "Naive against Fast");
    }
}

TEST_F(SSSRenderTest, FastAndNaiveAgreeAtTheTopOfASphere) {
    // Radii small against the sphere, so the surface round the pole is nearly flat; the pixels
    // near the image centre see the pole, lit along its normal.
    auto fast = render(smallRadiusSphere(kAlgorithmFast), Vector(), 1, 16);
    GetCOREInterface()->ResetScene();
    auto naive = render(smallRadiusSphere(kAlgorithmNaive), Vector(), 1, 16);
    const int centre[4][2] = {{7, 7}, {7, 8}, {8, 7}, {8, 8}};
    for (const auto& p : centre) {
        const size_t i = size_t(p[1] * 16 + p[0]);
        ASSERT_EQ(fast->hits(0)[i].hit, 1);
        ASSERT_EQ(naive->hits(0)[i].hit, 1);
        expectRelative(naive->hits(0)[i].color, fast->hits(0)[i].color, 0.03f, "sphere");
    }
}

TEST_F(SSSRenderTest, NaiveIsTheSameOnOneAndEightThreads) {
    auto one = render(slab(material(kAlgorithmNaive)), Vector(0.1f, 0.1f, 0.1f), 1);
    GetCOREInterface()->ResetScene();
    auto eight = render(slab(material(kAlgorithmNaive)), Vector(0.1f, 0.1f, 0.1f), 8);
    ASSERT_EQ(one->hits(0).size(), eight->hits(0).size());
    for (size_t i = 0; i < one->hits(0).size(); ++i)
        EXPECT_TRUE(one->hits(0)[i].sameBits(eight->hits(0)[i])) << i;
}

TEST_F(SSSRenderTest, FastIsTheSameOnOneAndEightThreadsUpToTheOrderOfItsSamples) {
    // The pre-pass samples reach the maps in the order the threads shade them, and a lookup
    // interpolates the samples there at that moment, so which neighbours a pixel mixes differs
    // between the renders. Every value but the colour is the same bit for bit; the colour is
    // the same within what the light varies over a lookup radius (radii 0.05 and 0.1 on a
    // sphere of radius 5) and the map's packing: 2%.
    auto one = render(smallRadiusSphere(kAlgorithmFast), Vector(0.1f, 0.1f, 0.1f), 1, 16);
    GetCOREInterface()->ResetScene();
    auto eight = render(smallRadiusSphere(kAlgorithmFast), Vector(0.1f, 0.1f, 0.1f), 8, 16);
    ASSERT_EQ(one->hits(0).size(), eight->hits(0).size());
    for (size_t i = 0; i < one->hits(0).size(); ++i) {
        QUtils::HitSample a = one->hits(0)[i];
        const QUtils::HitSample& b = eight->hits(0)[i];
        expectRelative(b.color, a.color, 0.02f, "colour");
        a.color = b.color;
        EXPECT_TRUE(a.sameBits(b)) << i;
    }
}

TEST_F(SSSRenderTest, TheLightLoopLightsSecondaryRaysAndEveryRayUnderTheGlobalSwitch) {
    // A secondary point adds nothing of its own in the Fast path; its BSDF is active, so the
    // renderer's light loop gives it the direct light through eval: the lobe at c = 1 with
    // roughness 0.25 is 0.875, times s + d'.
    const Vector e(0.2f, 0.3f, 0.4f);
    const Vector diffuse = kS + kDPrime;
    SkeletonTexmap* m = material(kAlgorithmFast);
    QUtils::RenderSettings s = qktest::topView(4);
    s.environment = e;
    auto light = qktest::lightInFront();
    s.lights = {light.get()};
    QUtils::RenderDriver d(s);
    d.addNode(slab(m));
    struct Ray {
        int flags, depth;
    };
    const Ray rays[] = {{1, 1}, {0x11, 0}, {0x10, 0}, {1, 3}};
    std::vector<Vector> got;
    d.afterRays = [&](size_t) {
        QUtils::RenderScene scene;
        scene.core = &d.core();
        scene.lights = s.lights;
        scene.environment = e;
        for (const Ray& r : rays) {
            QUtils::RenderContext c(scene, 0, 7);
            c.flags = r.flags;
            c.diffuseDepth = r.depth;
            c.ray.setRay(Vector(1.0f, 2.0f, 10.0f), Vector(0, 0, -1), 0.0, 1e18, 0.0f);
            QUtils::RayServer::RayScope scope(d.core().getRayServer(), 0);
            c.traceAndShade();
            got.push_back(c.resultColor);
        }
    };
    d.render();
    ASSERT_EQ(got.size(), std::size(rays));
    for (size_t i = 0; i < got.size(); ++i)
        expectRelative(got[i], diffuse * 0.875f, 1e-5f, "secondary");

    // The global switch makes the primary BSDF active too: no lookups, the diffuse colour
    // times the environment plus the light loop's direct light (back-scatter depth 0: none).
    GetCOREInterface()->ResetScene();
    QUtils::RenderDriver on(s);
    on.core().getSequenceData().lighting.globalSwitch = 1;
    on.addNode(slab(material(kAlgorithmFast)));
    on.render();
    for (const QUtils::HitSample& h : on.hits(0))
        expectRelative(h.color, mul(diffuse, e) + diffuse * 0.875f, 1e-5f, "global switch");
}

// Every sample record of the material's two light maps, in the maps' order.
std::vector<IrradianceSample> mapRecords(QUtils::RenderDriver& d) {
    std::vector<IrradianceSample> out;
    struct Collect final : IrradianceSampleCallback {
        std::vector<IrradianceSample>* out;
        int visit(IrradianceSample* s) override {
            out->push_back(*s);
            return 1;
        }
    } collect;
    collect.out = &out;
    for (int i = 0; i < 2; ++i)
        if (IrradianceMap* map = d.core().getIrradianceMap(i))
            map->enumerate(0, &collect);
    return out;
}

TEST_F(SSSRenderTest, FastIsTheSameOnOneAndEightThreadsAtAnySize) {
    // Default settings: pre-pass rate -1 (a point every two pixels each way), 128 samples to
    // interpolate, radii 5 and 10. On a 64 x 64 view of the radius-5 sphere and a 32 x 32 view
    // of the slab the pre-pass covers every visible point with 128 samples; on a 32 x 32 view
    // of the sphere, and a 16 x 16 one lit from behind through a back-scatter depth of 3, it
    // leaves points short and the main pass adds samples. Either way the rows of a pass are its
    // work units, whose samples join the maps in row order, so that the maps (every record, in
    // order) and the images repeat bit for bit.
    struct Case {
        bool sphere;
        int size;
        bool behind;
    };
    for (const Case& c : {Case{true, 64, false}, Case{false, 32, false}, Case{true, 32, false},
                          Case{true, 16, true}}) {
        const std::string name = std::string(c.sphere ? "sphere " : "slab ") +
                                 std::to_string(c.size) + (c.behind ? " behind" : "");
        struct Run {
            std::unique_ptr<QUtils::RenderDriver> driver;
            std::vector<IrradianceSample> maps;
            long long computed = 0;
        };
        auto run = [&](int threads) {
            SkeletonTexmap* m = material(kAlgorithmFast);
            if (c.behind)
                m->GetParamBlock(0)->SetValue(backscatter_depth, 0, 3.0f);
            QUtils::RenderSettings s = qktest::topView(c.size);
            s.threads = threads;
            s.environment = Vector(0.1f, 0.1f, 0.1f);
            light_ = c.behind ? qktest::lightBehind() : qktest::lightInFront();
            s.lights = {light_.get()};
            Run r;
            r.driver = std::make_unique<QUtils::RenderDriver>(s);
            r.driver->addNode(c.sphere ? qktest::addSphere(5.0f, Matrix3(), m) : slab(m));
            r.driver->afterRays = [&](size_t) { r.maps = mapRecords(*r.driver); };
            r.driver->render();
            GetCOREInterface()->ResetScene();
            return r;
        };
        Run one = run(1), eight = run(8);
        EXPECT_EQ(one.driver->prepassPoints(), eight.driver->prepassPoints()) << name;
        ASSERT_EQ(one.maps.size(), eight.maps.size()) << name;
        EXPECT_GT(one.maps.size(), 0u) << name;
        for (size_t i = 0; i < one.maps.size(); ++i)
            ASSERT_EQ(std::memcmp(&one.maps[i], &eight.maps[i], sizeof one.maps[i]), 0)
                << name << ": map record " << i;
        int lit = 0;
        for (size_t i = 0; i < one.driver->hits(0).size(); ++i) {
            const QUtils::HitSample& a = one.driver->hits(0)[i];
            EXPECT_TRUE(a.sameBits(eight.driver->hits(0)[i])) << name << ": pixel " << i;
            lit += a.hit && mean(a.color) > 0.01f;
        }
        EXPECT_GT(lit, c.size * c.size / 4) << name;
    }
}

TEST_F(SSSRenderTest, UnderAWhiteEnvironmentFastCountsItTwiceAndNaiveOnce) {
    // A white material (d' and b' black), a constant environment 1 and no light. Fast: the
    // primary point's own term gives s E = 1, and the map's samples, computed with the same
    // indirect switch, hold s E = 1 again: 2. Naive: the exit points' indirect light s E: 1.
    for (int algo : {kAlgorithmFast, kAlgorithmNaive}) {
        SkeletonTexmap* m = material(algo);
        m->GetParamBlock(0)->SetValue(shallow_color, 0, AColor(1.0f, 1.0f, 1.0f, 1.0f));
        m->GetParamBlock(0)->SetValue(subdivs, 0, 2);
        QUtils::RenderSettings s = qktest::topView(4);
        s.environment = Vector(1.0f, 1.0f, 1.0f);
        QUtils::RenderDriver d(s);
        d.addNode(slab(m));
        d.render();
        const float want = algo == kAlgorithmFast ? 2.0f : 1.0f;
        for (const QUtils::HitSample& h : d.hits(0))
            expectRelative(h.color, Vector(want, want, want), 1e-5f,
                           algo == kAlgorithmFast ? "Fast" : "Naive");
        GetCOREInterface()->ResetScene();
    }
}

TEST_F(SSSRenderTest, ABumpMultiplierOfZeroLeavesTheBumpMapUnused) {
    for (float mult : {0.0f, 30.0f}) {
        SkeletonTexmap* m = material(kAlgorithmNaive);
        auto* bumpMap = new CountingBumpMap;
        m->GetParamBlock(0)->SetValue(bump, 0, bumpMap);
        m->GetParamBlock(0)->SetValue(bump_multiplier, 0, mult);
        m->GetParamBlock(0)->SetValue(subdivs, 0, 2);
        render(slab(m), Vector(), 1, 2);
        if (mult == 0.0f) {
            EXPECT_EQ(bumpMap->perturbs, 0);
        } else {
            EXPECT_GT(bumpMap->perturbs, 0);
        }
        GetCOREInterface()->ResetScene();
    }
}

} // namespace
