// The render driver: the renderer's call order, and ray grids that match a brute-force trace
// of the placed triangles, bit for bit with any thread count and with forced collapses.
#include "standins/qrender/RenderDriver.h"
#include "TestMeshObject.h"
#include "standins/host/Interface.h"
#include "standins/qrender/QuonRenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using namespace qrendertest;

// A soup of small random triangles around the origin.
void fillSoup(Mesh& mesh, unsigned seed, int triangles) {
    // Each triangle has its own three vertices, none shared. Centres lie in [-4,4] and offsets in
    // [-0.8,0.8], so every vertex lies within 4.8 of the origin, and a fixed seed gives the same
    // soup on every run.
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> pos(-4.0f, 4.0f);
    std::uniform_real_distribution<float> off(-0.8f, 0.8f);
    mesh.setNumVerts(3 * triangles);
    mesh.setNumFaces(triangles);
    for (int f = 0; f < triangles; ++f) {
        Point3 c(pos(rng), pos(rng), pos(rng));
        for (int k = 0; k < 3; ++k)
            mesh.setVert(3 * f + k, c + Point3(off(rng), off(rng), off(rng)));
        mesh.face(f).setVerts(DWORD(3 * f), DWORD(3 * f + 1), DWORD(3 * f + 2));
        mesh.face(f).setSmGroup(0);
    }
}

// soup is placed twice, at a and b, and other once, at c. Both mesh objects append to the one log,
// so the order of their calls can be checked together.
struct Scene : ::testing::Test {
    std::vector<std::string> log;
    TestMeshObject* soup = nullptr;
    TestMeshObject* other = nullptr;
    INode* a = nullptr;
    INode* b = nullptr;
    INode* c = nullptr;

    void SetUp() override {
        // The scene is reset on both set-up and tear-down, so nodes left from one test never reach
        // the next.
        GetCOREInterface()->ResetScene();
        soup = new TestMeshObject(log, "soup");
        fillSoup(soup->mesh, 5u, 150);
        other = new TestMeshObject(log, "other");
        fillSoup(other->mesh, 9u, 60);
        a = GetCOREInterface()->CreateObjectNode(soup);
        a->SetName("a");
        b = GetCOREInterface()->CreateObjectNode(soup); // a second instance of the same object
        b->SetName("b");
        c = GetCOREInterface()->CreateObjectNode(other);
        c->SetName("c");
        // b gets a rotation, an unequal scale and an offset, so the two instances of one mesh do
        // not coincide. c is only shifted.
        Matrix3 tm = RotateZMatrix(0.4f) * ScaleMatrix(Point3(1.2f, 0.9f, 1.0f));
        tm.SetTrans(Point3(1.5f, -0.5f, 0.25f));
        b->SetNodeTM(0, tm);
        c->SetNodeTM(0, TransMatrix(Point3(-2.0f, 1.0f, -1.0f)));
    }
    void TearDown() override { GetCOREInterface()->ResetScene(); }

    // 40 by 30 pixels over two frames, at 0 and 160, with the given thread count and memory limit.
    static RenderSettings settings(int threads, int64_t limit) {
        RenderSettings s;
        s.threads = threads;
        s.width = 40;
        s.height = 30;
        s.frames = {0, 160};
        s.memoryLimit = limit;
        // Camera at z = 20 looking down -Z towards the origin.
        s.cameraToWorld.offs = Vector(0.1f, -0.2f, 20.0f);
        s.fieldOfView = 0.6f;
        return s;
    }
};

TEST_F(Scene, ReplaysTheRenderersCallOrder) {
    RenderSettings s = settings(1, 0);
    // A 2 by 2 image keeps the run short; only the order of calls matters here.
    s.width = s.height = 2;
    RenderDriver driver(s);
    driver.addNode(a);
    driver.addNode(b);
    driver.addNode(c);
    // With three nodes added, render returns 3.
    EXPECT_EQ(driver.render(), 3);
    std::vector<std::string> expected = {
        "soup: init",
        "soup: renderBegin 0",
        "soup: newRenderInstance a",
        "soup: instance renderBegin a",
        "soup: newRenderInstance b",
        "soup: instance renderBegin b",
        "other: init",
        "other: renderBegin 0",
        "other: newRenderInstance c",
        "other: instance renderBegin c",
    };
    // Each frame repeats one pattern: object frame begins, instance frame begins, compiles,
    // instance frame ends, then object frame ends.
    for (const char* t : {"0", "160"}) {
        std::vector<std::string> frame = {
            std::string("soup: frameBegin ") + t,
            std::string("other: frameBegin ") + t,
            "soup: instance frameBegin a",
            "soup: instance frameBegin b",
            "other: instance frameBegin c",
            "soup: compileGeometry a",
            "soup: compileGeometry b",
            "other: compileGeometry c",
            "soup: instance frameEnd a",
            "soup: instance frameEnd b",
            "other: instance frameEnd c",
            "soup: frameEnd",
            "other: frameEnd",
        };
        expected.insert(expected.end(), frame.begin(), frame.end());
    }
    std::vector<std::string> end = {
        "soup: instance renderEnd a",
        "soup: instance renderEnd b",
        "other: instance renderEnd c",
        "soup: renderEnd",
        "other: renderEnd",
        "soup: deleteRenderInstance a",
        "soup: deleteRenderInstance b",
        "other: deleteRenderInstance c",
    };
    expected.insert(expected.end(), end.begin(), end.end());
    EXPECT_EQ(log, expected);
    EXPECT_EQ(soup->interfaceAsks, 1) << "one renderer object per distinct object";
    EXPECT_EQ(soup->interfaceReleases, 1);
    EXPECT_EQ(driver.compiled(), 6) << "three registrations in each of two frames";
    EXPECT_EQ(driver.frameCount(), 2u);
}

TEST_F(Scene, PrimitivesAreRegisteredDuringTheRaysAndForgottenAfter) {
    RenderSettings s = settings(2, 0);
    s.width = s.height = 4;
    RenderDriver driver(s);
    driver.addNode(a);
    driver.addNode(c);
    std::vector<int> during;
    // afterRays runs once per frame, so the two frames give two samples.
    driver.afterRays = [&](size_t) {
        during.push_back(driver.core().getRayServer().topLevelCount());
    };
    driver.render();
    // Two top-level primitives, one per added node, exist while rays are traced, and none remain
    // after render returns.
    EXPECT_EQ(during, (std::vector<int>{2, 2}));
    EXPECT_EQ(driver.core().getRayServer().topLevelCount(), 0);
}

// The nearest triangle of every node by brute force, as the driver's rays see them.
std::vector<HitSample> bruteForce(RenderDriver& driver, const RenderSettings& s,
                                  const std::vector<INode*>& nodes) {
    // Meshes are placed at time 0 without a core, using the node's world transform as both object
    // and instance transform, and with no material.
    struct Placed {
        std::unique_ptr<StaticMeshInfo> info;
        StaticTransformedMesh mesh;
    };
    std::vector<Placed> placed(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        placed[i].info = std::make_unique<StaticMeshInfo>();
        placed[i].info->update(nodes[i], nodes[i]->EvalWorldState(0).obj, 0, nullptr, 0);
        Matrix3 tm = nodes[i]->GetObjTMAfterWSM(0);
        placed[i].mesh.init(tm, placed[i].info.get(), tm, nullptr, tm, 0.0f);
    }
    std::vector<HitSample> out(size_t(s.width * s.height));
    for (int y = 0; y < s.height; ++y) {
        for (int x = 0; x < s.width; ++x) {
            RayHitRecord ray = driver.cameraRay(x, y);
            HitSample& h = out[size_t(y * s.width + x)];
            // Every face of every node is tested against the same ray. intersectTriangle accepts
            // only a strictly closer hit, so after the loop the ray holds the nearest face, and on
            // an exact tie the earlier one wins.
            for (auto& p : placed) {
                for (int f = 0; f < p.mesh.getMesh()->getNumFaces(); ++f) {
                    if (intersectTriangle(placedTriangle(p.mesh, f), f, nullptr, ray)) {
                        h.hit = 1;
                        // faceIndex is the face number within its own mesh, not a node-wide index.
                        h.faceIndex = f;
                    }
                }
            }
            if (h.hit)
                h.distance = ray.bestDistance;
        }
    }
    return out;
}

TEST_F(Scene, RayGridsMatchBruteForceWithAnyThreadCountAndForcedCollapses) {
    struct Variant {
        const char* name;
        int threads;
        int64_t limit;
    } variants[] = {{"1 thread", 1, 0}, {"8 threads", 8, 0}, {"8 threads, tiny limit", 8, 400}};
    std::vector<std::vector<HitSample>> buffers;
    std::vector<RayServerStats> stats;
    for (const Variant& v : variants) {
        // Variants are rendered in order, and the first one, on one thread, is the reference for
        // the others.
        RenderDriver driver(settings(v.threads, v.limit));
        driver.addNode(a);
        driver.addNode(b);
        driver.addNode(c);
        // Stats are taken once per frame, so three variants of two frames give six entries; entry
        // 4 is the first frame of the third variant.
        driver.afterRays = [&](size_t) { stats.push_back(driver.core().getRayServer().stats()); };
        driver.render();
        if (buffers.empty()) {
            // Only the first variant, and only its frame 0, is checked against brute force. The
            // others are then compared with it bit for bit.
            auto expected = bruteForce(driver, settings(1, 0), {a, b, c});
            int hits = 0, mismatches = 0;
            for (size_t i = 0; i < expected.size(); ++i) {
                const HitSample& got = driver.hits(0)[i];
                hits += got.hit;
                if (got.hit != expected[i].hit || got.faceIndex != expected[i].faceIndex ||
                    got.distance != expected[i].distance)
                    ++mismatches;
                if (got.hit) {
                    EXPECT_EQ(got.alpha, 1.0f) << "shaded through the instance's Shadeable face";
                    // This follows from the shade record's barycentric weights (1-u-v, u, v).
                    EXPECT_NEAR(got.u + got.v, 1.0f - got.barycentric.x, 1e-6f);
                }
            }
            // More than 100 hits out of 1200 pixels shows that the camera actually sees the scene.
            EXPECT_GT(hits, 100);
            EXPECT_EQ(mismatches, 0);
        }
        // Both frames are joined so the comparison covers every frame.
        std::vector<HitSample> all;
        for (size_t f = 0; f < driver.frameCount(); ++f)
            all.insert(all.end(), driver.hits(f).begin(), driver.hits(f).end());
        buffers.push_back(all);
    }
    for (size_t k = 1; k < buffers.size(); ++k) {
        ASSERT_EQ(buffers[k].size(), buffers[0].size());
        int differing = 0;
        for (size_t i = 0; i < buffers[0].size(); ++i)
            differing += buffers[k][i].sameBits(buffers[0][i]) ? 0 : 1;
        EXPECT_EQ(differing, 0) << variants[k].name;
    }
    ASSERT_EQ(stats.size(), 6u);
    EXPECT_EQ(stats[0].collapses, 0);
    EXPECT_GT(stats[4].collapses, 10) << "the tiny limit collapses during the first frame";
}

TEST_F(Scene, MotionBlurSetsTheShutterIntervalAndRayTimes) {
    RenderSettings s = settings(1, 0);
    s.width = s.height = 3;
    s.frames = {320};
    s.motionBlur = 1;
    s.motionBlurDuration = 0.5f;
    s.motionBlurIntervalEnd = 1.0f;
    RenderDriver driver(s);
    driver.addNode(a);
    driver.render();
    // With the blur settings above, the interval the object sees at frame begin runs from 240 up
    // to the frame's own time, 320.
    EXPECT_EQ(soup->lastInterval[0], 240.0);
    EXPECT_EQ(soup->lastInterval[1], 320.0);
    EXPECT_EQ(driver.core().getSequenceData().motionBlurOn, 1);
    RayHitRecord r0 = driver.cameraRay(0, 0), r1 = driver.cameraRay(1, 0);
    // Neighbouring pixels get different ray times, each in [0,1).
    EXPECT_NE(r0.time, r1.time);
    EXPECT_GE(r0.time, 0.0f);
    EXPECT_LT(r0.time, 1.0f);
}

TEST(QuonRenderer, AnswersItsExposureInterface) {
    QuonRenderer renderer;
    // The renderer answers this interface ID with an exposure interface whose two flags default to
    // 0 and 1.
    BaseInterface* bi = renderer.GetInterface(Interface_ID(0x08c17f84, 0x1747358c));
    ASSERT_NE(bi, nullptr);
    auto* exposure = static_cast<QuonExposureInterface*>(bi);
    EXPECT_EQ(exposure->exposureModeFlag, 0);
    EXPECT_EQ(exposure->photometricScaleFlag, 1);
    // An ID that shares only the first half gets nothing.
    EXPECT_EQ(renderer.GetInterface(Interface_ID(0x08c17f84, 0)), nullptr);
    // Clearing answersExposure turns the interface off.
    renderer.answersExposure = false;
    EXPECT_EQ(renderer.GetInterface(QUON_EXPOSURE_INTERFACE_ID), nullptr);
}

} // namespace
