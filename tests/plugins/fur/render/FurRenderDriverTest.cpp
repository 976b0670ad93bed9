// Fur rendered end to end by the render driver: the same hit buffers, bit for bit, with one
// thread, eight threads and a memory limit that forces collapses; every pooled object back after
// render end; motion blur; a render under a memory limit whose real memory stays within it; and
// the viewport preview showing the hairs that render.
#include <gtest/gtest.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <fstream>
#include <sstream>
#include <string>
#include <utility>

#include "plugins/fur/FurParamRecord.h"
#include "plugins/fur/render/FurFace.h"
#include "plugins/fur/render/FurInstance.h"
#include "plugins/fur/render/FurPools.h"
#include "plugins/fur/render/FurPrimitive.h"
#include "plugins/fur/render/FurRenderObject.h"
#include "plugins/fur/render/SegmentLine.h"
#include "standins/host/SaveLoad.h"
#include "standins/qrender/RenderDriver.h"
#include "standins/qrender/StaticTransformedMesh.h"
#include "standins/quon/QuonCore.h"
#include "tests/plugins/fur/render/FurRenderSupport.h"

namespace {

using namespace furrendertest;
using QUtils::HitSample;
using QUtils::RenderDriver;
using QUtils::RenderSettings;

class FurRenderDriverTest : public FurScene {
protected:
    void SetUp() override {
        FurScene::SetUp();
        Mesh m = gridMesh(2, 1);
        source = makeSource(m);
        fur = makeFur(source, &furNode);
        IParamBlock2* pb = params(fur);
        pb->SetValue(fur::length, 0, 8.0f);
        pb->SetValue(fur::thickness, 0, 0.3f);
        pb->SetValue(fur::directionVar, 0, 0.6f);
        pb->SetValue(fur::perArea, 0, 0.5f);
        pb->SetValue(fur::flatNormals, 0, 0);
    }

    static RenderSettings settings(int threads, int64_t memoryLimit, int motionBlur = 0) {
        RenderSettings s;
        s.threads = threads;
        s.width = 40;
        s.height = 24;
        s.frames = {0, 160};
        s.memoryLimit = memoryLimit;
        s.motionBlur = motionBlur;
        s.geometrySamples = 3;
        // From y = -40 looking along +y at the fur, z up.
        s.cameraToWorld.m[0] = Vector(1, 0, 0);
        s.cameraToWorld.m[1] = Vector(0, 0, 1);
        s.cameraToWorld.m[2] = Vector(0, -1, 0);
        s.cameraToWorld.offs = Vector(10, -40, 4);
        s.fieldOfView = 0.7f;
        return s;
    }

    // Renders the fur with `s` on one thread and on eight: every sample meets the nearest hit
    // over every segment line of the frame's fur expanded whole (none goes on to a hair
    // behind), at a point inside that segment line's box, and eight threads give the same bits
    // as one. Returns the hits and, of them, those whose ray meets the plane through the
    // segment off the hair.
    std::pair<int, int> expectNearestHits(RenderSettings s) {
        struct Nearest {
            int hit = 0;
            double distance = 0.0;
        };
        std::vector<Nearest> want;
        int offPlane = 0;
        RenderDriver driver(s);
        driver.addNode(furNode);
        driver.afterRays = [&](size_t) {
            // The frame's fur built again by hand and expanded whole.
            QUtils::StaticTransformedMesh placed;
            placed.init(Matrix3(), &fur->renderObject().sourceMesh, Matrix3(), nullptr, Matrix3(),
                        0.0f);
            StaticFurPrimitive whole(&placed, nullptr, nullptr, nullptr);
            readFurParams(fur, whole.parameters, 0);
            whole.buildFaces();
            RecordingContext ctx;
            const std::vector<TreeLeaf> tree = expandAll(whole, ctx);
            for (int y = 0; y < s.height; ++y)
                for (int x = 0; x < s.width; ++x) {
                    QUtils::RayHitRecord r = driver.cameraRay(x, y);
                    for (const TreeLeaf& l : tree)
                        l.segment->intersect(r);
                    want.push_back({r.hasHit() ? 1 : 0, r.bestDistance});
                    if (!r.hasHit())
                        continue;
                    auto* line = static_cast<QUtils::StaticHairSegmentLine*>(r.hitPrimitive);
                    QUtils::StaticBox box;
                    line->getBBox(box);
                    EXPECT_TRUE(box.contains(r.hitPoint(), 1e-4f)) << x << " " << y;
                    // Where the ray meets the plane through the segment.
                    const QUtils::RibbonSegment g = line->geometry();
                    const Vector seg = g.p1 - g.p0, q = cross(seg, cross(r.direction, seg));
                    const float onPlane = dot(q, g.p0 - r.origin) / dot(r.direction, q);
                    offPlane += !box.contains(r.origin + onPlane * r.direction);
                }
        };
        EXPECT_EQ(driver.render(), 1);
        const std::vector<HitSample>& got = driver.hits(0);
        if (got.size() != want.size()) {
            ADD_FAILURE() << got.size() << " samples, " << want.size() << " worked out";
            return {0, 0};
        }
        int hits = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].hit, want[i].hit) << "sample " << i;
            if (!got[i].hit || !want[i].hit)
                continue;
            ++hits;
            EXPECT_EQ(got[i].distance, want[i].distance) << "sample " << i;
        }
        s.threads = 8;
        RenderDriver eight(s);
        eight.addNode(furNode);
        EXPECT_EQ(eight.render(), 1);
        expectSameBits({got}, {eight.hits(0)});
        return {hits, offPlane};
    }

    std::vector<std::vector<HitSample>> render(const RenderSettings& s, int* compiled = nullptr) {
        RenderDriver driver(s);
        driver.addNode(furNode);
        driver.addNode(source); // no renderer face: skipped
        EXPECT_EQ(driver.render(), 1);
        if (compiled)
            *compiled = driver.compiled();
        QUtils::RayServerStats stats = driver.core().getRayServer().stats();
        EXPECT_GT(stats.expansions, 10);
        EXPECT_EQ(stats.refusedRegistrations, 0);
        EXPECT_EQ(stats.childrenLeftRegistered, 0);
        // With a memory limit the tree is collapsed again and again.
        if (s.memoryLimit > 0) {
            EXPECT_GT(stats.collapses, 100);
        }
        std::vector<std::vector<HitSample>> frames;
        for (size_t f = 0; f < driver.frameCount(); ++f)
            frames.push_back(driver.hits(f));
        return frames;
    }

    static void expectSameBits(const std::vector<std::vector<HitSample>>& a,
                               const std::vector<std::vector<HitSample>>& b) {
        ASSERT_EQ(a.size(), b.size());
        for (size_t f = 0; f < a.size(); ++f) {
            ASSERT_EQ(a[f].size(), b[f].size());
            for (size_t i = 0; i < a[f].size(); ++i)
                ASSERT_TRUE(a[f][i].sameBits(b[f][i])) << "frame " << f << " sample " << i;
        }
    }

    static int hitsOf(const std::vector<HitSample>& frame, int typeCode) {
        int n = 0;
        for (const HitSample& h : frame) {
            if (!h.hit)
                continue;
            EXPECT_EQ(h.typeCode, typeCode);
            EXPECT_GE(h.w, 0.0f);
            EXPECT_LE(h.w, 0.75f); // (numKnots - 1) / numKnots
            EXPECT_GE(h.faceIndex, 0);
            EXPECT_LT(h.faceIndex, 4);
            EXPECT_EQ(h.alpha, 1.0f);
            ++n;
        }
        return n;
    }

    INode* source = nullptr;
    INode* furNode = nullptr;
    QuonFur* fur = nullptr;
};

TEST_F(FurRenderDriverTest, SameHitsWithAnyThreadCountAndMemoryLimit) {
    const int pooled = furpools::objectsInUse();
    int compiled = 0;
    auto one = render(settings(1, 0), &compiled);
    EXPECT_EQ(compiled, 2); // one primitive a frame
    EXPECT_EQ(furpools::objectsInUse(), pooled);
    ASSERT_EQ(one.size(), 2u);
    int hits = hitsOf(one[0], QUtils::StaticHairSegmentLine::kTypeCode);
    EXPECT_GT(hits, 60);
    EXPECT_LT(hits, 40 * 24);
    hitsOf(one[1], QUtils::StaticHairSegmentLine::kTypeCode);
    auto eight = render(settings(8, 0));
    expectSameBits(one, eight);
    // A limit about what one face's 26 hairs take: the tree collapses after nearly every ray.
    auto tight = render(settings(8, 5000));
    expectSameBits(one, tight);
    // Below one face's hairs: each face still grows all of them, over the limit until the
    // collapse after the ray.
    for (int threads : {1, 8})
        expectSameBits(one, render(settings(threads, 1000)));
    EXPECT_EQ(furpools::objectsInUse(), pooled);
}

TEST_F(FurRenderDriverTest, MotionBlurRendersTheSameWithAnyThreadCount) {
    // The source slides along x over the shutter.
    Matrix3 at0, at160;
    at160.SetTrans(Point3(6, 0, 0));
    AnimateOn();
    source->SetNodeTM(0, at0);
    source->SetNodeTM(160, at160);
    AnimateOff();
    const int pooled = furpools::objectsInUse();
    int compiled = 0;
    auto one = render(settings(1, 0, 1), &compiled);
    EXPECT_EQ(compiled, 2 * 2); // three samples: two primitives a frame
    EXPECT_GT(hitsOf(one[0], QUtils::MovingHairSegmentLine::kTypeCode), 40);
    auto eight = render(settings(8, 0, 1));
    expectSameBits(one, eight);
    // About what one face's 26 moving hairs take.
    auto tight = render(settings(4, 9300, 1));
    expectSameBits(one, tight);
    EXPECT_EQ(furpools::objectsInUse(), pooled);
}

// Short hairs much wider than their segments are long, of a source that stands still: with
// motion blur every ribbon at a ray's time is the ribbon rendered without it, many of them
// folded over themselves or not convex, and every sample that meets a hair without motion blur
// meets one with it.
TEST_F(FurRenderDriverTest, MotionBlurMeetsTheHairsOfTheStillRender) {
    IParamBlock2* pb = params(fur);
    pb->SetValue(fur::numKnots, 0, 8);
    pb->SetValue(fur::length, 0, 3.0f);
    pb->SetValue(fur::thickness, 0, 0.4f);
    pb->SetValue(fur::gravity, 0, -2.0f);
    pb->SetValue(fur::perArea, 0, 0.3f);
    auto still = render(settings(4, 0));
    int compiled = 0;
    auto blurred = render(settings(4, 0, 1), &compiled);
    EXPECT_EQ(compiled, 2 * 2);
    ASSERT_EQ(still.size(), blurred.size());
    for (size_t f = 0; f < still.size(); ++f) {
        ASSERT_EQ(still[f].size(), blurred[f].size());
        int hits = 0;
        for (size_t i = 0; i < still[f].size(); ++i) {
            ASSERT_EQ(still[f][i].hit, blurred[f][i].hit) << "frame " << f << " sample " << i;
            if (!still[f][i].hit)
                continue;
            ++hits;
            EXPECT_EQ(blurred[f][i].typeCode, QUtils::MovingHairSegmentLine::kTypeCode);
        }
        EXPECT_GT(hits, 60);
    }
}

// Thick hairs bent over by gravity, seen from the side, where many camera rays graze a bent
// ribbon and meet the plane through its segment far off the hair: every sample meets the
// nearest hit over every segment line of the frame's fur expanded whole (none goes on to a
// hair behind), at a point inside that segment line's box, and eight threads give the same
// bits as one.
TEST_F(FurRenderDriverTest, GrazingRaysMeetTheNearestHair) {
    Mesh m = gridMesh(2, 2, 4.0f);
    IParamBlock2* pb = params(fur);
    pb->SetValue(fur::sourceNode, 0, makeSource(m));
    pb->SetValue(fur::numKnots, 0, 8);
    pb->SetValue(fur::numSides, 0, 3);
    pb->SetValue(fur::length, 0, 2.0f);
    pb->SetValue(fur::lengthVar, 0, 0.2f);
    pb->SetValue(fur::thickness, 0, 0.3f);
    pb->SetValue(fur::gravity, 0, -1.5f);
    pb->SetValue(fur::bend, 0, 1.0f);
    pb->SetValue(fur::directionVar, 0, 0.4f);
    pb->SetValue(fur::distribution, 0, fur::kPerFace);
    pb->SetValue(fur::perFace, 0, 24);
    RenderSettings s = settings(1, 0);
    s.width = 160;
    s.height = 96;
    s.frames = {0};
    s.cameraToWorld.offs = Vector(4, -14, 1); // close by, level with the hairs
    const auto [hits, offPlane] = expectNearestHits(s);
    EXPECT_GT(hits, 2000);
    EXPECT_GT(offPlane, 5) << "hits whose ray meets the plane through the segment off the hair";
}

// Long, thick hairs pulled far down by gravity, seen from afar: many segments both bend and
// twist, and parts of their ribbons lie outside the four edges between matching corners of
// the two knots' frames, inside the hull of all eight corners. The tree's splits hold the
// whole hull, so rays that cross a ribbon only there meet it.
TEST_F(FurRenderDriverTest, RaysAcrossTwistedRibbonsMeetTheNearestHair) {
    IParamBlock2* pb = params(fur);
    pb->SetValue(fur::length, 0, 3.0f);
    pb->SetValue(fur::gravity, 0, -2.0f);
    pb->SetValue(fur::perArea, 0, 1.0f);
    RenderSettings s = settings(1, 0);
    s.width = 160;
    s.height = 96;
    s.frames = {0};
    EXPECT_GT(expectNearestHits(s).first, 1000);
}

// A field of the process's status in kB (VmRSS, VmHWM), or -1.
long statusKb(const std::string& field) {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, field.size() + 1, field + ":") == 0)
            return std::stol(line.substr(field.size() + 1));
    return -1;
}

// Sets the process's peak resident memory to what it holds now; false where that cannot be
// done.
bool resetPeakMemory() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return bool(clear);
}

// The limit bounds the render's real memory, not only the sizes the primitives report: with a
// dense fur whose whole tree takes many times the limit, rendered on eight threads, the
// process's peak resident memory during the render stays within the limit plus one fixed
// allowance, the same for a limit three times as large (what does not grow with the limit:
// the frame's buffers, thread stacks, code first run, the allocator's slack, and what the
// rays in flight expand before the collapse that follows them); the same render without a
// limit goes well past both.
TEST_F(FurRenderDriverTest, ARenderUnderAMemoryLimitStaysWithinIt) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitizer's shadow memory and quarantine are no part of the render's";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "a sanitizer's shadow memory and quarantine are no part of the render's";
#endif
#endif
    Mesh m = gridMesh(10, 5, 2.0f); // 100 faces of area 2, over the same 20 x 10 as the others
    INode* dense = makeSource(m);
    IParamBlock2* pb = params(fur);
    pb->SetValue(fur::sourceNode, 0, dense);
    pb->SetValue(fur::perArea, 0, 425.0f); // 850 hairs a face, 85,000 in all
    constexpr long kAllowanceKb = 36 << 10;
    auto peakGrowth = [&](int64_t limit, QUtils::RayServerStats& stats, int& hits) {
        RenderSettings s = settings(8, limit);
        s.frames = {0};
#if defined(__GLIBC__)
        malloc_trim(0); // what an earlier render left free in the heap is no part of this one's
#endif
        if (!resetPeakMemory())
            return -1L;
        const long before = statusKb("VmRSS");
        RenderDriver driver(s);
        driver.addNode(furNode);
        EXPECT_EQ(driver.render(), 1);
        const long peak = statusKb("VmHWM");
        stats = driver.core().getRayServer().stats();
        hits = 0;
        for (const HitSample& h : driver.hits(0))
            hits += h.hit;
        return before > 0 && peak > 0 ? peak - before : -1L;
    };
    QUtils::RayServerStats stats;
    int hits[2] = {};
    long limited[2] = {};
    const int64_t limits[2] = {int64_t(8) << 20, int64_t(24) << 20};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("limit in MB: " + std::to_string(limits[i] >> 20));
        limited[i] = peakGrowth(limits[i], stats, hits[i]);
        if (limited[i] < 0)
            GTEST_SKIP() << "the peak resident memory cannot be read or reset here";
        EXPECT_GT(stats.collapses, 10) << "the limit binds";
        EXPECT_LE(limited[i], limits[i] / 1024 + kAllowanceKb) << "peak growth in kB";
        EXPECT_GT(hits[i], 300);
    }
    EXPECT_EQ(hits[1], hits[0]);
    int unlimitedHits = 0;
    const long unlimited = peakGrowth(0, stats, unlimitedHits);
    EXPECT_GT(unlimited, limits[1] / 1024 + kAllowanceKb) << "the whole tree, without a limit";
    EXPECT_EQ(unlimitedHits, hits[0]);
}

// What the ray server counts is what the tree really takes from the allocator: after the rays
// of a dense fur without a limit, the count and the heap's growth over the render agree within
// a few percent (what else the render holds: the frame's buffers, the primitive's set-up).
TEST_F(FurRenderDriverTest, TheMemoryCountIsWhatIsReallyAllocated) {
#if !defined(__GLIBC__) || defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the allocator's own count is glibc's, without a sanitizer's allocator";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the allocator's own count is glibc's, without a sanitizer's allocator";
#endif
#endif
#if defined(__GLIBC__)
    Mesh m = gridMesh(10, 5, 2.0f);
    params(fur)->SetValue(fur::sourceNode, 0, makeSource(m));
    params(fur)->SetValue(fur::perArea, 0, 200.0f); // 400 hairs a face, 40,000 in all
    for (int threads : {1, 8}) {
        SCOPED_TRACE(threads);
        RenderSettings s = settings(threads, 0);
        s.frames = {0};
        auto inUse = [] {
            const struct mallinfo2 info = mallinfo2();
            return int64_t(info.uordblks + info.hblkhd);
        };
        const int64_t before = inUse();
        int64_t counted = 0, allocated = 0;
        RenderDriver driver(s);
        driver.addNode(furNode);
        driver.afterRays = [&](size_t) {
            counted = driver.core().getRayServer().memoryInUse();
            allocated = inUse() - before;
        };
        ASSERT_EQ(driver.render(), 1);
        EXPECT_GT(counted, int64_t(4) << 20);
        EXPECT_NEAR(double(counted), double(allocated), 0.05 * double(allocated));
    }
#endif
}

// A scene whose fur asks for 1e10 hairs a unit of area, far outside the parameter's range,
// renders with the density held to its range (1e6, so about 33 hairs on each face of area
// 3.2e-5), and no memory limit cuts a face's hairs: under 2000 bytes, below one face's hairs,
// every face grows whole and the images on one and on eight threads are the unlimited one's.
TEST_F(FurRenderDriverTest, AHairDensityFarOutsideItsRangeIsHeldToIt) {
    Mesh m = gridMesh(2, 1, 0.008f);
    params(fur)->SetValue(fur::sourceNode, 0, makeSource(m));
    // The parameters as a scene file brings them: written with the density and loaded again.
    IParamBlock2* pb = params(fur);
    pb->SetValue(fur::perArea, 0, 1e10f);
    ISave saved;
    ASSERT_EQ(pb->Save(&saved), IO_OK);
    pb->SetValue(fur::perArea, 0, 0.5f);
    ILoad scene(saved.Bytes());
    scene.SetRefTable(saved.RefTable());
    ASSERT_EQ(pb->Load(&scene), IO_OK);
    ASSERT_EQ(pb->GetFloat(fur::perArea), 1e10f);

    std::vector<std::vector<HitSample>> frames[3];
    const struct {
        int threads;
        int64_t limit;
    } runs[3] = {{1, 0}, {1, 2000}, {8, 2000}};
    for (int i = 0; i < 3; ++i) {
        RenderDriver driver(settings(runs[i].threads, runs[i].limit));
        driver.addNode(furNode);
        ASSERT_EQ(driver.render(), 1);
        EXPECT_TRUE(driver.core().getRenderLog().lines().empty()) << "no face over the bound";
        if (runs[i].limit > 0) {
            EXPECT_GT(driver.core().getRayServer().stats().collapses, 10);
        }
        for (size_t f = 0; f < driver.frameCount(); ++f)
            frames[i].push_back(driver.hits(f));
    }
    expectSameBits(frames[0], frames[1]);
    expectSameBits(frames[0], frames[2]);
    EXPECT_GT(hitsOf(frames[0][0], QUtils::StaticHairSegmentLine::kTypeCode), 20);
}

TEST_F(FurRenderDriverTest, ThePreviewShowsTheHairsThatRender) {
    Matrix3 tm;
    tm.SetTrans(Point3(1, 2, 3));
    source->SetNodeTM(0, tm);
    fur->GetParamBlock(fur::kDisplayBlock)->SetValue(fur::viewport_maxHairs, 0, 1000);
    fur->updatePreview(0, true);
    const FurPreview& preview = fur->preview();
    ASSERT_EQ(preview.hairCount, 4);

    QUtils::QuonCore core;
    FurRenderObject& ro = fur->renderObject();
    ro.init(nullptr, furNode, &core);
    ro.renderBegin(0, &core);
    auto* inst = static_cast<QuonFurInstance*>(ro.newRenderInstance(furNode, &core, 0));
    inst->renderBegin(0, &core);
    ro.frameBegin(0, &core);
    inst->frameBegin(0, &core);
    inst->compileGeometry(&core);
    StaticFurPrimitive& p = *inst->primitive;
    const int n = p.knotCount();
    for (int face = 0; face < 4; ++face) {
        QUtils::StaticFurFace placed;
        p.placeFace(face, placed);
        std::vector<Vector> knots(static_cast<size_t>(n)), a(knots), b(knots);
        ASSERT_EQ(p.generateHair(placed.id, 0, placed.verts, placed.normals, knots.data(), a.data(),
                                 b.data()),
                  1);
        const PreviewHair& shown = preview.hairs[size_t(face)];
        ASSERT_EQ(shown.knotCount, n);
        for (int k = 0; k < n; ++k) {
            EXPECT_NEAR(shown.points[size_t(k)].x, knots[size_t(k)].x, 1e-4) << face << " " << k;
            EXPECT_NEAR(shown.points[size_t(k)].y, knots[size_t(k)].y, 1e-4) << face << " " << k;
            EXPECT_NEAR(shown.points[size_t(k)].z, knots[size_t(k)].z, 1e-4) << face << " " << k;
        }
    }
    core.getRayServer().clear();
    inst->renderEnd(&core);
    ro.renderEnd(&core);
    ro.deleteRenderInstance(inst);
}

} // namespace
