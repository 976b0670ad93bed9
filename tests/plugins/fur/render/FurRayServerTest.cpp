// A dense fur of leaning hairs traced by the ray server, whose hierarchies cut the strands into
// parts: every hit the same as testing every segment line of the fully expanded fur, on one and
// on eight threads, and with collapses forced by a small memory limit; the parts within their
// budget.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <tuple>
#include <vector>

#include "common/ThreadTeam.h"
#include "plugins/fur/render/FurBounds.h"
#include "plugins/fur/render/FurPrimitive.h"
#include "plugins/fur/render/MovingFurPrimitive.h"
#include "plugins/fur/render/SegmentLine.h"
#include "standins/quon/Bvh.h"
#include "standins/quon/HitShadeRecord.h"
#include "standins/quon/RayServer.h"
#include "tests/plugins/fur/render/FurRenderSupport.h"

namespace {

using namespace furrendertest;
using QUtils::RayHitRecord;
using QUtils::RayServer;
using QUtils::StaticBox;

FurParamRecord denseLeaningFur(int perFace) {
    FurParamRecord r;
    r.numSides = 3;
    r.numKnots = 6;
    r.thickness = 0.05f;
    r.gravity = Vector(0, 0, -0.5f);
    r.length = 4.0f;
    r.bend = 1.0f;
    r.distribution = 0;
    r.perFace = perFace;
    r.directionVar = 0.4f;
    r.lengthVar = 0.2f;
    return r;
}

// Thick hairs on short segments, bent and pulled down by gravity: along many segments the
// ribbon's two half-widths turn far apart, so that its quadrilateral folds over itself, and a
// ray that grazes a bent ribbon meets the plane through its segment far off the hair.
FurParamRecord thickBentFur() {
    FurParamRecord r = denseLeaningFur(24);
    r.numKnots = 8;
    r.length = 2.0f;
    r.thickness = 0.3f;
    r.gravity = Vector(0, 0, -1.5f);
    return r;
}

// Long, thick hairs pulled far down by gravity: many segments both bend and twist, so that
// parts of their ribbons lie outside the four edges between matching corners of the two
// knots' frames, though inside the hull of all eight corners.
FurParamRecord twistedFur() {
    FurParamRecord r;
    r.length = 3.0f;
    r.thickness = 0.3f;
    r.directionVar = 0.6f;
    r.gravity = Vector(0, 0, -2.0f);
    r.distribution = 1; // per area
    r.perArea = 1.0f;
    r.numSides = 3;
    r.numKnots = 8;
    r.bend = 1.0f;
    r.lengthVar = 0.2f;
    r.thicknessVar = 0.2f;
    r.gravityVar = 0.2f;
    return r;
}
// Where a camera looks at the fur on twistedFur's mesh from.
const Vector kCamera(10, -40, 4);

std::unique_ptr<StaticFurPrimitive> makeFur(PlacedMesh& mesh, const FurParamRecord& record) {
    auto p = std::make_unique<StaticFurPrimitive>(&mesh.placed(), nullptr, nullptr, nullptr);
    p->parameters = record;
    p->buildFaces();
    return p;
}

struct Ray {
    Vector origin, direction;
    float time = 0.0f; // the shutter fraction
};

// Rays towards points of the box, from all round or, given `from`, from that one point.
std::vector<Ray> rays(unsigned seed, int n, const StaticBox& around, const Vector* from = nullptr) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<Ray> out;
    for (int i = 0; i < n; ++i) {
        Vector target(around.pmin.x + u(rng) * (around.pmax.x - around.pmin.x),
                      around.pmin.y + u(rng) * (around.pmax.y - around.pmin.y),
                      around.pmin.z + u(rng) * (around.pmax.z - around.pmin.z));
        Vector origin =
            target + 40.0f * QUtils::normalize(Vector(u(rng) - 0.5f, u(rng) - 0.5f, u(rng) - 0.5f));
        if (from)
            origin = *from;
        out.push_back({origin, target - origin, 0.0f});
    }
    return out;
}

// What a hit shows that does not depend on the renderer ids handed out.
struct HitView {
    int hit = 0;
    double distance = 0.0;
    float u = 0.0f, v = 0.0f;
    int faceIndex = -1;
    Vector barycentric;
    float w = 0.0f;
    bool operator==(const HitView&) const = default;
};

HitView viewOf(const RayHitRecord& r) {
    HitView v;
    if (!r.hasHit())
        return v;
    QUtils::HitShadeRecord rec;
    r.hitPrimitive->fillShadeRecord(r, rec);
    v = HitView{1, r.bestDistance, r.hitU, r.hitV, rec.faceIndex, rec.barycentric, rec.w};
    return v;
}

struct Traced {
    std::vector<HitView> hits;
    QUtils::RayServerStats stats;
};

// Every ray's hit through the server, on `threads` threads.
std::vector<HitView> traceRays(RayServer& server, const std::vector<Ray>& all, int threads) {
    std::vector<HitView> hits(all.size());
    // Chunks of one ray, so that the threads mix their rays as a render's do.
    ThreadTeam team(static_cast<unsigned>(threads));
    team.parallelFor(all.size(), 1, [&](unsigned slot) {
        const int thread = static_cast<int>(slot);
        return [&, thread](size_t i, size_t) {
            RayHitRecord r;
            r.setRay(all[i].origin, all[i].direction, 0.0, 1e18, all[i].time);
            RayServer::RayScope scope(server, thread);
            server.traceRay(r, thread);
            hits[i] = viewOf(r);
        };
    });
    return hits;
}

Traced traceAll(PlacedMesh& mesh, const FurParamRecord& record, const std::vector<Ray>& all,
                int threads, int64_t limit) {
    auto fur = makeFur(mesh, record);
    RayServer server;
    server.setMemoryLimit(limit);
    server.addStaticPrimitive(fur.get(), 0, server.getRegistrationValue());
    Traced t;
    t.hits = traceRays(server, all, threads);
    t.stats = server.stats();
    server.clear();
    return t;
}

// Few strands a face are cut into parts in their face's hierarchy; many expand in groups of
// neighbours under one hierarchy over their segment lines. Either way, every hit is the one a
// test of every segment line finds, on 1 and 8 threads and with collapses forced.
TEST(FurRayServerTest, StrandsGiveTheHitsOfEverySegmentLine) {
    struct Case {
        int perFace;
        bool cut;
    } cases[] = {{24, true}, {60, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.perFace);
        PlacedMesh mesh(gridMesh(2, 2, 4.0f));
        const FurParamRecord record = denseLeaningFur(c.perFace);
        auto reference = makeFur(mesh, record);
        RecordingContext ctx;
        std::vector<TreeLeaf> tree = expandAll(*reference, ctx);
        ASSERT_GT(tree.size(), 500u);
        const std::vector<Ray> all = rays(5u, 3000, reference->bounds);
        std::vector<HitView> want;
        int hits = 0;
        for (const Ray& ray : all) {
            RayHitRecord r;
            r.setRay(ray.origin, ray.direction, 0.0, 1e18, 0.0f);
            for (const TreeLeaf& l : tree)
                l.segment->intersect(r);
            want.push_back(viewOf(r));
            hits += r.hasHit() ? 1 : 0;
        }
        ASSERT_GT(hits, 500);

        Traced one = traceAll(mesh, record, all, 1, 0);
        if (c.cut) { // within the budget
            EXPECT_GT(one.stats.childReferences, one.stats.children);
        }
        EXPECT_LE(one.stats.childReferences,
                  int64_t(QUtils::Bvh::kMaxReferences) * one.stats.children);
        for (size_t i = 0; i < all.size(); ++i)
            ASSERT_EQ(one.hits[i], want[i]) << "ray " << i;

        Traced eight = traceAll(mesh, record, all, 8, 0);
        EXPECT_EQ(eight.hits, one.hits);
        // A limit below one face's strands: collapses run again and again.
        Traced squeezed = traceAll(mesh, record, all, 8, 20000);
        EXPECT_GT(squeezed.stats.collapses, 0);
        EXPECT_EQ(squeezed.hits, one.hits);
    }
}

// A ray against one ribbon, worked out apart from the fur's test, in double precision: the
// plane through the segment facing the ray, and the ribbon's quadrilateral seen along the ray
// as its two triangles on either side of the diagonal G-J, where the ray hits when it passes
// either. The hit lies in the plane, or, where that point lies outside the segment's box (the
// corners of its frames at the two knots), on the nearer triangle the ray passes. `margin`:
// how near the ray passes to an edge of either triangle, or the plane's point to a face of the
// box, as a share of the ribbon's width (small: the fur's single-precision test may decide
// either way).
struct OwnRibbonHit {
    bool hit = false;
    bool throughBoth = false;
    bool offPlane = false; // the plane's point lies outside the box
    double t = 0.0;
    double margin = 0.0;
};

OwnRibbonHit ownRibbonTest(const QUtils::RibbonSegment& s, const Vector& o, const Vector& d) {
    struct V {
        double x, y, z;
    };
    auto v = [](const Vector& a) { return V{a.x, a.y, a.z}; };
    auto sub = [](V a, V b) { return V{a.x - b.x, a.y - b.y, a.z - b.z}; };
    auto add = [](V a, V b) { return V{a.x + b.x, a.y + b.y, a.z + b.z}; };
    auto mul = [](V a, double k) { return V{a.x * k, a.y * k, a.z * k}; };
    auto dot = [](V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    auto cross = [](V a, V b) {
        return V{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    };
    auto axis = [](V a, int i) { return i == 0 ? a.x : i == 1 ? a.y : a.z; };
    const V D = v(d), O = v(o), P0 = v(s.p0), P1 = v(s.p1);
    OwnRibbonHit r;
    const V seg = sub(P1, P0);
    const V q = cross(seg, cross(D, seg));
    const double c = dot(D, q);
    if (!(std::fabs(c) > 0.0))
        return r;
    r.t = dot(q, sub(P0, O)) / c;
    auto width = [&](const Vector& a, const Vector& b) {
        const double r2 = (dot(v(a), v(a)) + dot(v(b), v(b))) / 2;
        const V across = cross(cross(v(a), v(b)), D);
        const double len = std::sqrt(dot(across, across));
        return r2 > 0 && len > 0 ? mul(across, std::sqrt(r2) / len) : across;
    };
    const V w0 = width(s.a0, s.b0), w1 = width(s.a1, s.b1);
    const V G = add(P0, w0), H = add(P1, w1), J = sub(P1, w1), K = sub(P0, w0);
    // The corners seen along the ray: in a plane across it, the ray at the origin.
    const V e1 = cross(D, std::fabs(D.x) < std::fabs(D.y) ? V{1, 0, 0} : V{0, 1, 0});
    const V e2 = cross(D, e1);
    struct P {
        double x, y;
    };
    auto seen = [&](V corner) {
        const V rel = sub(corner, O);
        return P{dot(rel, e1) / std::sqrt(dot(e1, e1)), dot(rel, e2) / std::sqrt(dot(e2, e2))};
    };
    const P g = seen(G), h = seen(H), j = seen(J), k = seen(K);
    const double scale = std::sqrt(std::max(dot(w0, w0), dot(w1, w1)));
    r.margin = INFINITY;
    // Inside a triangle: the origin on the same side of its three edges; the margin is its
    // distance to the nearest edge line.
    auto inside = [&](P a, P b, P e) {
        const P corners[3] = {a, b, e};
        int positive = 0, negative = 0;
        for (int i = 0; i < 3; ++i) {
            const P x = corners[i], y = corners[(i + 1) % 3];
            const double side = x.x * y.y - x.y * y.x; // the origin's side of x -> y
            const double len = std::hypot(y.x - x.x, y.y - x.y);
            if (len > 0)
                r.margin = std::min(r.margin, std::fabs(side) / len / scale);
            positive += side > 0;
            negative += side < 0;
        }
        return positive == 3 || negative == 3;
    };
    const bool first = inside(g, h, j), second = inside(j, k, g);
    r.throughBoth = first && second;
    // The plane's point against the box: how far inside it (the nearest face) or outside it
    // (the farthest axis).
    const V onPlane = add(O, mul(D, r.t));
    double in = INFINITY, out = 0.0;
    for (int i = 0; i < 3; ++i) {
        double lo = INFINITY, hi = -INFINITY;
        for (const auto& [knot, a, b] : {std::tuple{P0, v(s.a0), v(s.b0)}, {P1, v(s.a1), v(s.b1)}})
            for (double sa : {-1.0, 1.0})
                for (double sb : {-1.0, 1.0}) {
                    const double x = axis(add(knot, add(mul(a, sa), mul(b, sb))), i);
                    lo = std::min(lo, x);
                    hi = std::max(hi, x);
                }
        const double x = axis(onPlane, i);
        in = std::min({in, x - lo, hi - x});
        out = std::max({out, lo - x, x - hi});
    }
    r.offPlane = in < 0.0;
    r.margin = std::min(r.margin, (r.offPlane ? out : in) / scale);
    if (r.offPlane) {
        // Where the ray meets each triangle it passes: its own plane through its corners.
        auto onTriangle = [&](V a, V b, V e) {
            const V n = cross(sub(b, a), sub(e, a));
            return dot(n, sub(a, O)) / dot(n, D);
        };
        r.t = std::min(first ? onTriangle(G, H, J) : INFINITY,
                       second ? onTriangle(J, K, G) : INFINITY);
    }
    r.hit = (first || second) && r.t > 0;
    return r;
}

// The thick, bent fur: the nearest hit over every segment line of the expanded fur is the
// one the ribbon test worked out on its own finds, the nearest ribbon either of whose
// triangles the ray passes, also where it passes both and where the ray meets the plane
// through the segment off the hair (rays that pass an edge or the box's face within a
// rounding's width of the width are left out).
TEST(FurRayServerTest, RaysThroughFoldedRibbonsHit) {
    PlacedMesh mesh(gridMesh(2, 2, 4.0f));
    auto fur = makeFur(mesh, thickBentFur());
    RecordingContext ctx;
    std::vector<TreeLeaf> tree = expandAll(*fur, ctx);
    std::vector<QUtils::RibbonSegment> ribbons;
    for (const TreeLeaf& l : tree)
        ribbons.push_back(static_cast<QUtils::StaticHairSegmentLine*>(l.segment)->geometry());
    int compared = 0, hits = 0, throughBoth = 0, offPlane = 0;
    for (const Ray& ray : rays(7u, 4000, fur->bounds)) {
        OwnRibbonHit nearest;
        bool unsure = false;
        for (const QUtils::RibbonSegment& s : ribbons) {
            const OwnRibbonHit h = ownRibbonTest(s, ray.origin, ray.direction);
            if (h.t > 0 && h.margin < 1e-3 && (!nearest.hit || h.t <= nearest.t * 1.0001))
                unsure = true; // at an edge, in front of the nearest hit so far
            if (h.hit && (!nearest.hit || h.t < nearest.t))
                nearest = h;
        }
        if (unsure)
            continue;
        RayHitRecord all;
        all.setRay(ray.origin, ray.direction, 0.0, 1e18, 0.0f);
        for (const TreeLeaf& l : tree)
            l.segment->intersect(all);
        ++compared;
        ASSERT_EQ(all.hasHit(), nearest.hit) << "ray " << compared;
        if (!nearest.hit)
            continue;
        ++hits;
        throughBoth += nearest.throughBoth;
        offPlane += nearest.offPlane;
        EXPECT_NEAR(all.bestDistance, nearest.t, 1e-4 * nearest.t)
            << "ray " << compared << (nearest.throughBoth ? ", through both triangles" : "")
            << (nearest.offPlane ? ", off the plane" : "");
    }
    EXPECT_GT(compared, 2500);
    EXPECT_GT(hits, 1000);
    EXPECT_GT(throughBoth, 10) << "rays through folded ribbons";
    EXPECT_GT(offPlane, 0) << "rays that meet the plane off the hair";
}

// A segment line's ribbon at the ray's time.
QUtils::RibbonSegment geometryOf(const QUtils::StaticHairSegmentLine& line, const Ray&) {
    return line.geometry();
}
QUtils::RibbonSegment geometryOf(const QUtils::MovingHairSegmentLine& line, const Ray& ray) {
    return line.geometryAt(ray.time);
}

// Every brute-force hit lies in the box of its segment line; some of them only because it
// lies on the triangle the ray passes, off the plane through the segment. Returns their count.
template <class Line>
int expectHitsInTheirBoxes(const std::vector<Ray>& all, const std::vector<TreeLeaf>& tree,
                           std::vector<HitView>& views) {
    int hits = 0, offPlane = 0;
    for (const Ray& ray : all) {
        RayHitRecord r;
        r.setRay(ray.origin, ray.direction, 0.0, 1e18, ray.time);
        for (const TreeLeaf& l : tree)
            l.segment->intersect(r);
        views.push_back(viewOf(r));
        if (!r.hasHit())
            continue;
        ++hits;
        const QUtils::RibbonSegment g = geometryOf(static_cast<const Line&>(*r.hitPrimitive), ray);
        StaticBox box;
        QUtils::addCorners(box, g.p0, g.a0, g.b0);
        QUtils::addCorners(box, g.p1, g.a1, g.b1);
        const Vector p = r.hitPoint();
        EXPECT_TRUE(box.contains(p, 1e-4f))
            << "ray " << views.size() - 1 << ": " << p.x << " " << p.y << " " << p.z;
        offPlane += ownRibbonTest(g, ray.origin, ray.direction).offPlane;
    }
    EXPECT_GT(hits, int(all.size()) / 3);
    return offPlane;
}

// Rays from all round through the thick, bent fur, many of them grazing a bent ribbon, traced
// by the ray server on one and on eight threads: every hit is the nearest over every segment
// line of the expanded fur and lies in that segment line's box, also where the ray meets the
// plane through the segment far off the hair (a walk through the boxes never looks there, and
// the ray went on to a hair behind).
TEST(FurRayServerTest, GrazingHitsLieInTheirSegmentsBoxes) {
    PlacedMesh mesh(gridMesh(2, 2, 4.0f));
    const FurParamRecord record = thickBentFur();
    auto reference = makeFur(mesh, record);
    RecordingContext ctx;
    const std::vector<TreeLeaf> tree = expandAll(*reference, ctx);
    const std::vector<Ray> all = rays(11u, 30000, reference->bounds);
    std::vector<HitView> want;
    EXPECT_GT(expectHitsInTheirBoxes<QUtils::StaticHairSegmentLine>(all, tree, want), 5);
    for (int threads : {1, 8}) {
        const Traced got = traceAll(mesh, record, all, threads, 0);
        for (size_t i = 0; i < all.size(); ++i)
            ASSERT_EQ(got.hits[i], want[i]) << threads << " thread(s), ray " << i;
    }
}

// What two hits must share: everything, or whether and how far (two segments that meet at a
// knot can both be hit at the same distance, and either may be reported).
enum class Match { whole, distance };

void expectSameHits(const std::vector<HitView>& got, const std::vector<HitView>& want, int threads,
                    Match match) {
    int differ = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        const bool same = match == Match::whole
                              ? got[i] == want[i]
                              : got[i].hit == want[i].hit && got[i].distance == want[i].distance;
        if (!same && ++differ <= 5)
            ADD_FAILURE() << threads << " thread(s), ray " << i << ": " << got[i].hit << " at "
                          << got[i].distance << ", want " << want[i].hit << " at "
                          << want[i].distance;
    }
    EXPECT_EQ(differ, 0) << threads << " thread(s), of " << got.size() << " rays";
}

// Rays through a fur whose source slides along x over the shutter, each ray at its own time,
// traced by the ray server on one and on eight threads: every hit is the nearest over every
// segment line of the expanded fur and lies in that segment line's box. Returns how many of
// them the ray meets off the plane through the segment.
int expectMovingHitsOfEveryLine(const Mesh& m, const FurParamRecord& record, unsigned seed, int n,
                                Match match, const Vector* from = nullptr) {
    Matrix3 slid;
    slid.SetTrans(Point3(1, 0, 0));
    PlacedMesh mesh0(m), mesh1(m, slid);
    auto make = [&] {
        auto p = std::make_unique<MovingFurPrimitive>(nullptr, &mesh0.placed(), 0.0f,
                                                      &mesh1.placed(), 1.0f, nullptr, nullptr);
        p->parameters = record;
        p->buildFaces();
        return p;
    };
    auto reference = make();
    RecordingContext ctx;
    const std::vector<TreeLeaf> tree = expandAll(*reference, ctx);
    std::vector<Ray> all = rays(seed, n, reference->bounds.sweep(), from);
    std::mt19937 rng(seed + 1);
    for (Ray& r : all)
        r.time = std::uniform_real_distribution<float>(0.0f, 1.0f)(rng);
    std::vector<HitView> want;
    const int offPlane = expectHitsInTheirBoxes<QUtils::MovingHairSegmentLine>(all, tree, want);
    for (int threads : {1, 8}) {
        auto fur = make();
        RayServer server;
        server.addMovingPrimitive(fur.get(), 0, server.getRegistrationValue());
        const std::vector<HitView> got = traceRays(server, all, threads);
        server.clear();
        SCOPED_TRACE("moving");
        expectSameHits(got, want, threads, match);
    }
    return offPlane;
}

// The thick, bent fur with motion blur.
TEST(FurRayServerTest, MovingGrazingHitsLieInTheirSegmentsBoxes) {
    EXPECT_GT(
        expectMovingHitsOfEveryLine(gridMesh(2, 2, 4.0f), thickBentFur(), 13u, 12000, Match::whole),
        2);
}

// Rays from a camera through the twisted fur, still and moving, traced by the ray server on
// one and on eight threads: every hit is the nearest over every segment line, also where the
// ray crosses a ribbon only outside the edges between matching corners (the tree's splits hold
// the whole corner hull, or the walk never reaches the segment there).
TEST(FurRayServerTest, RaysAcrossTwistedRibbonsMeetTheNearestHair) {
    const Mesh m = gridMesh(2, 1);
    PlacedMesh mesh(m);
    const FurParamRecord record = twistedFur();
    auto reference = makeFur(mesh, record);
    RecordingContext ctx;
    const std::vector<TreeLeaf> tree = expandAll(*reference, ctx);
    const std::vector<Ray> all = rays(21u, 20000, reference->bounds, &kCamera);
    std::vector<HitView> want;
    expectHitsInTheirBoxes<QUtils::StaticHairSegmentLine>(all, tree, want);
    for (int threads : {1, 8}) {
        const Traced got = traceAll(mesh, record, all, threads, 0);
        SCOPED_TRACE("still");
        expectSameHits(got.hits, want, threads, Match::distance);
    }
    expectMovingHitsOfEveryLine(m, record, 23u, 20000, Match::distance, &kCamera);
}

} // namespace
