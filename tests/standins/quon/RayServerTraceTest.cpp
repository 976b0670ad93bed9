// The ray server against a brute-force trace of the same spheres: every hit the same as the
// brute force and inside all its boxes, with 1 and 8 threads and with collapses forced by a tiny
// memory limit; the hit buffers bitwise identical.
#include "TestScene.h"
#include "common/ThreadTeam.h"
#include "standins/quon/RayServer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace quontest;
using QUtils::RayServer;

struct HitRow {
    int hit = 0;
    int key = -1;
    double distance = 0.0;
    float u = 0.0f;
    float v = 0.0f;
    bool operator==(const HitRow& o) const { return std::memcmp(this, &o, sizeof(HitRow)) == 0; }
};

constexpr int kGrid = 48;

RayHitRecord gridRay(int index) {
    int x = index % kGrid;
    int y = index / kGrid;
    RayHitRecord ray;
    Vector origin(0.3f, -0.2f, -30.0f);
    Vector target(-12.0f + 24.0f * (x + 0.5f) / kGrid, -12.0f + 24.0f * (y + 0.5f) / kGrid, 0.0f);
    // Not of unit length: distances are multiples of the direction.
    Vector direction = (target - origin) * 0.37f;
    float time = static_cast<float>((index * 7919) % 1000) / 999.0f;
    ray.setRay(origin, direction, 0.0, 1e18, time);
    return ray;
}

struct RunResult {
    std::vector<HitRow> rows;
    QUtils::RayServerStats stats;
    int overlaps = 0;
    int collapsesWithoutNotice = 0;
    int liveAfterCollapseAll = 0;
    int64_t memoryAfterCollapseAll = 0;
    int boxViolations = 0;
};

// Keeps every box on a hit's way so that the test can check the hit lies inside all of them.
template <class Box> bool insideBox(const Box& box, const Vector& p, float t);
template <> bool insideBox<StaticBox>(const StaticBox& b, const Vector& p, float) {
    return b.contains(p, 1e-3f);
}
template <> bool insideBox<MovingBox>(const MovingBox& b, const Vector& p, float t) {
    return b.existsAt(t) && b.at(t).contains(p, 1e-3f);
}

// The chain of cluster specs from a top to the sphere with the given key.
bool findChain(const ClusterSpec& c, int key, std::vector<const ClusterSpec*>& chain) {
    chain.push_back(&c);
    for (const auto& s : c.spheres)
        if (s.key == key)
            return true;
    for (const auto& sub : c.clusters)
        if (findChain(sub, key, chain))
            return true;
    chain.pop_back();
    return false;
}

// One pass of the grid's rays on `threads` threads under the memory limit; with limitLater, the
// limit is set only after a first pass without it has grown the tree.
template <class Box>
RunResult run(const std::vector<ClusterSpec>& scene, int threads, int64_t memoryLimit,
              bool limitLater = false) {
    SceneLog log;
    std::vector<std::atomic<int>> busy(scene.size());
    std::vector<std::unique_ptr<Cluster<Box>>> tops;
    RayServer server;
    for (size_t i = 0; i < scene.size(); ++i) {
        tops.push_back(std::make_unique<Cluster<Box>>(scene[i], log, busy[i]));
        int value = server.getRegistrationValue();
        EXPECT_EQ(value, static_cast<int>(i));
        int answer;
        if constexpr (std::is_same_v<Box, StaticBox>)
            answer = server.addStaticPrimitive(tops.back().get(), 0, value);
        else
            answer = server.addMovingPrimitive(tops.back().get(), 0, value);
        EXPECT_EQ(answer, 1);
    }
    server.setMemoryLimit(limitLater ? 0 : memoryLimit);
    if (limitLater) {
        for (int i = 0; i < kGrid * kGrid; ++i) {
            RayHitRecord ray = gridRay(i);
            server.traceRay(ray, 0);
        }
        server.setMemoryLimit(memoryLimit);
    }

    RunResult result;
    result.rows.resize(kGrid * kGrid);
    std::atomic<int> violations{0};
    auto trace = [&](int thread, int i) {
        RayHitRecord ray = gridRay(i);
        RayServer::RayScope scope(server, thread);
        HitRow row;
        row.hit = server.traceRay(ray, thread);
        if (row.hit) {
            auto* sphere = static_cast<Sphere<Box>*>(ray.hitPrimitive);
            row.key = sphere->spec().key;
            row.distance = ray.bestDistance;
            row.u = ray.hitU;
            row.v = ray.hitV;
            // The hit lies inside the sphere's box and the box of every cluster above it.
            Vector p = ray.hitPoint();
            Box leafBox;
            sphere->getBBox(leafBox);
            bool inside = insideBox(leafBox, p, ray.time);
            for (const auto& top : scene) {
                std::vector<const ClusterSpec*> chain;
                if (findChain(top, row.key, chain))
                    for (const ClusterSpec* c : chain)
                        inside = inside && insideBox(boxOf<Box>(*c), p, ray.time);
            }
            if (!inside)
                violations++;
        }
        result.rows[static_cast<size_t>(i)] = row;
    };
    // Chunks of one ray, so that the threads mix their rays as a render's do.
    ThreadTeam team(static_cast<unsigned>(threads));
    team.parallelFor(kGrid * kGrid, 1, [&](unsigned slot) {
        return [&, slot](size_t i, size_t) { trace(static_cast<int>(slot), static_cast<int>(i)); };
    });

    result.boxViolations = violations.load();
    result.stats = server.stats();
    server.collapseAll(0);
    result.liveAfterCollapseAll = log.liveChildren.load();
    result.memoryAfterCollapseAll = server.memoryInUse();
    result.overlaps = log.overlaps.load();
    result.collapsesWithoutNotice = log.collapsesWithoutNotice.load();
    server.clear();
    return result;
}

std::vector<HitRow> bruteForce(const std::vector<ClusterSpec>& scene, bool moving) {
    std::vector<SphereSpec> spheres;
    for (const auto& top : scene)
        collectSpheres(top, spheres);
    std::vector<HitRow> rows(kGrid * kGrid);
    for (int i = 0; i < kGrid * kGrid; ++i) {
        RayHitRecord ray = gridRay(i);
        if (moving && !(ray.time >= 0.0f && ray.time <= 1.0f))
            continue;
        HitRow row;
        for (const auto& s : spheres) {
            if (intersectSphere(s, s.key, nullptr, ray)) {
                row.hit = 1;
                row.key = s.key;
            }
        }
        if (row.hit) {
            row.distance = ray.bestDistance;
            row.u = ray.hitU;
            row.v = ray.hitV;
        }
        rows[static_cast<size_t>(i)] = row;
    }
    return rows;
}

int countHits(const std::vector<HitRow>& rows) {
    int n = 0;
    for (const auto& r : rows)
        n += r.hit;
    return n;
}

void expectSameRows(const std::vector<HitRow>& expected, const std::vector<HitRow>& actual,
                    const char* what) {
    ASSERT_EQ(expected.size(), actual.size());
    int mismatches = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        if (!(expected[i] == actual[i])) {
            if (++mismatches <= 5)
                ADD_FAILURE() << what << ": ray " << i << " key " << expected[i].key << " vs "
                              << actual[i].key << ", distance " << expected[i].distance << " vs "
                              << actual[i].distance;
        }
    }
    EXPECT_EQ(mismatches, 0) << what;
}

template <class Box> void checkScene(const std::vector<ClusterSpec>& scene, bool moving) {
    auto expected = bruteForce(scene, moving);
    ASSERT_GT(countHits(expected), kGrid * kGrid / 10) << "the scene should be hit often";

    struct Variant {
        const char* name;
        int threads;
        int64_t limit;
        bool limitLater;
    } variants[] = {{"1 thread", 1, 0, false},
                    {"8 threads", 8, 0, false},
                    {"8 threads, tiny limit", 8, 700, false},
                    {"8 threads, tiny limit set on a grown tree", 8, 700, true}};
    std::vector<RunResult> results;
    for (const Variant& v : variants) {
        SCOPED_TRACE(v.name);
        RunResult r = run<Box>(scene, v.threads, v.limit, v.limitLater);
        expectSameRows(expected, r.rows, v.name);
        EXPECT_EQ(r.boxViolations, 0);
        EXPECT_EQ(r.overlaps, 0)
            << "two expansions of one node, or a collapse beside other work in its tree";
        EXPECT_EQ(r.collapsesWithoutNotice, 0);
        EXPECT_EQ(r.liveAfterCollapseAll, 0);
        EXPECT_EQ(r.memoryAfterCollapseAll, 100 * static_cast<int64_t>(scene.size()));
        EXPECT_EQ(r.stats.refusedRegistrations, 0);
        EXPECT_EQ(r.stats.childrenLeftRegistered, 0);
        EXPECT_GT(r.stats.expansions, 0);
        if (v.limit > 0) {
            EXPECT_GT(r.stats.collapses, 20) << "the tiny limit forces collapses during the run";
        }
        results.push_back(std::move(r));
    }
}

TEST(RayServerTrace, StaticSceneMatchesBruteForce) {
    checkScene<StaticBox>(randomScene(42u, 6, 8, 12, false), false);
}

TEST(RayServerTrace, MovingSceneMatchesBruteForce) {
    checkScene<MovingBox>(randomScene(77u, 6, 8, 12, true), true);
}

// Tops with many expandable children, which expand in groups of neighbours with one hierarchy
// over the leaves below each group; collapses under the limit take groups apart.
TEST(RayServerTrace, WideStaticSceneMatchesBruteForce) {
    checkScene<StaticBox>(randomScene(7u, 2, 150, 4, false), false);
}

TEST(RayServerTrace, WideMovingSceneMatchesBruteForce) {
    checkScene<MovingBox>(randomScene(8u, 2, 150, 4, true), true);
}

} // namespace
