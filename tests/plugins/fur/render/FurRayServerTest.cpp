// A dense fur of leaning hairs traced by the ray server, whose hierarchies cut the strands into
// parts: every hit the same as testing every segment line of the fully expanded fur, on one and
// on eight threads, and with collapses forced by a small memory limit; the parts within their
// budget.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "common/ThreadTeam.h"
#include "platform/quon/Bvh.h"
#include "platform/quon/HitShadeRecord.h"
#include "platform/quon/RayServer.h"
#include "plugins/fur/FurPrimitive.h"
#include "plugins/fur/SegmentLine.h"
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

std::unique_ptr<StaticFurPrimitive> makeFur(PlacedMesh& mesh, int perFace) {
    auto p = std::make_unique<StaticFurPrimitive>(&mesh.placed(), nullptr, nullptr, nullptr);
    p->parameters = denseLeaningFur(perFace);
    p->buildFaces();
    return p;
}

struct Ray {
    Vector origin, direction;
};

// Rays from all round towards points of the box.
std::vector<Ray> rays(unsigned seed, int n, const StaticBox& around) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<Ray> out;
    for (int i = 0; i < n; ++i) {
        Vector target(around.pmin.x + u(rng) * (around.pmax.x - around.pmin.x),
                      around.pmin.y + u(rng) * (around.pmax.y - around.pmin.y),
                      around.pmin.z + u(rng) * (around.pmax.z - around.pmin.z));
        Vector from =
            target + 40.0f * QUtils::normalize(Vector(u(rng) - 0.5f, u(rng) - 0.5f, u(rng) - 0.5f));
        out.push_back({from, target - from});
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

Traced traceAll(PlacedMesh& mesh, int perFace, const std::vector<Ray>& all, int threads,
                int64_t limit) {
    auto fur = makeFur(mesh, perFace);
    RayServer server;
    server.setMemoryLimit(limit);
    server.addStaticPrimitive(fur.get(), 0, server.getRegistrationValue());
    Traced t;
    t.hits.resize(all.size());
    // Chunks of one ray, so that the threads mix their rays as a render's do.
    ThreadTeam team(static_cast<unsigned>(threads));
    team.parallelFor(all.size(), 1, [&](unsigned slot) {
        const int thread = static_cast<int>(slot);
        return [&, thread](size_t i, size_t) {
            RayHitRecord r;
            r.setRay(all[i].origin, all[i].direction, 0.0, 1e18, 0.0f);
            RayServer::RayScope scope(server, thread);
            server.traceRay(r, thread);
            t.hits[i] = viewOf(r);
        };
    });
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
        auto reference = makeFur(mesh, c.perFace);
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

        Traced one = traceAll(mesh, c.perFace, all, 1, 0);
        if (c.cut) { // within the budget
            EXPECT_GT(one.stats.childReferences, one.stats.children);
        }
        EXPECT_LE(one.stats.childReferences,
                  int64_t(QUtils::Bvh::kMaxReferences) * one.stats.children);
        for (size_t i = 0; i < all.size(); ++i)
            ASSERT_EQ(one.hits[i], want[i]) << "ray " << i;

        Traced eight = traceAll(mesh, c.perFace, all, 8, 0);
        EXPECT_EQ(eight.hits, one.hits);
        // A limit below one face's strands: collapses run again and again.
        Traced squeezed = traceAll(mesh, c.perFace, all, 8, 20000);
        EXPECT_GT(squeezed.stats.collapses, 0);
        EXPECT_EQ(squeezed.hits, one.hits);
    }
}

// A ray against one ribbon, worked out apart from the fur's test, in double precision: the
// plane through the segment facing the ray, and the ribbon's quadrilateral seen along the ray
// as its two triangles on either side of the diagonal G-J, where the ray hits when it passes
// either. `margin`: how near the ray passes to an edge of either triangle, as a share of the
// ribbon's width (small: the fur's single-precision test may decide either way).
struct OwnRibbonHit {
    bool hit = false;
    bool throughBoth = false;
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
    const P g = seen(add(P0, w0)), h = seen(add(P1, w1)), j = seen(sub(P1, w1)),
            k = seen(sub(P0, w0));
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
    r.hit = (first || second) && r.t > 0;
    r.throughBoth = first && second;
    return r;
}

// A bent fur pulled down by gravity, of thick hairs on short segments, so that along many
// segments the ribbon's two half-widths turn far apart and its quadrilateral folds over
// itself: the nearest hit over every segment line of the expanded fur is the one the ribbon
// test worked out on its own finds, the nearest ribbon either of whose triangles the ray
// passes, also where it passes both (rays that pass an edge within a rounding's width of the
// width are left out).
TEST(FurRayServerTest, RaysThroughFoldedRibbonsHit) {
    PlacedMesh mesh(gridMesh(2, 2, 4.0f));
    auto fur = std::make_unique<StaticFurPrimitive>(&mesh.placed(), nullptr, nullptr, nullptr);
    FurParamRecord& r = fur->parameters;
    r = denseLeaningFur(24);
    r.numKnots = 8;
    r.length = 2.0f;
    r.thickness = 0.3f;
    r.gravity = Vector(0, 0, -1.5f);
    fur->buildFaces();
    RecordingContext ctx;
    std::vector<TreeLeaf> tree = expandAll(*fur, ctx);
    std::vector<QUtils::RibbonSegment> ribbons;
    for (const TreeLeaf& l : tree)
        ribbons.push_back(static_cast<QUtils::StaticHairSegmentLine*>(l.segment)->geometry());
    int compared = 0, hits = 0, throughBoth = 0;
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
        EXPECT_NEAR(all.bestDistance, nearest.t, 1e-4 * nearest.t)
            << "ray " << compared << (nearest.throughBoth ? ", through both triangles" : "");
    }
    EXPECT_GT(compared, 2500);
    EXPECT_GT(hits, 1000);
    EXPECT_GT(throughBoth, 10) << "rays through folded ribbons";
}

} // namespace
