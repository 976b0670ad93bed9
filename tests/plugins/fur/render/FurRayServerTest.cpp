// A dense fur of leaning hairs traced by the ray server, whose hierarchies cut the strands into
// parts: every hit the same as testing every segment line of the fully expanded fur, on one and
// on eight threads, and with collapses forced by a small memory limit; the parts within their
// budget.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "common/ThreadTeam.h"
#include "platform/quon/Bvh.h"
#include "platform/quon/HitShadeRecord.h"
#include "platform/quon/RayServer.h"
#include "plugins/fur/FurPrimitive.h"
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

} // namespace
