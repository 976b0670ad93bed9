// Ray-server behaviour one case at a time: lazy expansion, memory accounting, ids, refused
// registrations, distance ranges, moving boxes in time, scopes and collapses.
#include "standins/quon/RayServer.h"
#include "TestScene.h"
#include "common/ThreadTeam.h"
#include "standins/quon/QuonCore.h"

#include <gtest/gtest.h>

namespace {

using namespace quontest;
using QUtils::RayServer;

ClusterSpec oneGroup() {
    // A top with one sub-cluster of two spheres on the z axis and one loose sphere off axis.
    ClusterSpec top;
    ClusterSpec group;
    SphereSpec a;
    a.centre = Vector(0, 0, 10);
    a.radius = 1;
    a.key = 0;
    SphereSpec b;
    b.centre = Vector(0, 0, 20);
    b.radius = 1;
    b.key = 1;
    group.spheres = {a, b};
    top.clusters.push_back(group);
    SphereSpec loose;
    loose.centre = Vector(5, 0, 10);
    loose.radius = 1;
    loose.key = 2;
    top.spheres.push_back(loose);
    return top;
}

RayHitRecord alongZ(float x = 0.0f, double tMin = 0.0, double tMax = 1e18) {
    RayHitRecord ray;
    ray.setRay(Vector(x, 0, 0), Vector(0, 0, 1), tMin, tMax, 0.0f);
    return ray;
}

int keyOf(const RayHitRecord& ray) {
    return static_cast<Sphere<StaticBox>*>(ray.hitPrimitive)->spec().key;
}

struct StaticFixture : ::testing::Test {
    ClusterSpec spec = oneGroup();
    SceneLog log;
    std::atomic<int> busy{0};
    Cluster<StaticBox> top{spec, log, busy};
    RayServer server;
    void SetUp() override {
        ASSERT_EQ(server.getRegistrationValue(), 0);
        ASSERT_EQ(server.addStaticPrimitive(&top, 0, 0), 1);
        ASSERT_EQ(server.getRegistrationValue(), 1);
    }
};

TEST_F(StaticFixture, ExpandsOnlyWhereRaysGoAndAccountsMemory) {
    EXPECT_EQ(server.memoryInUse(), 100);
    RayHitRecord miss = alongZ(50.0f);
    EXPECT_EQ(server.traceRay(miss, 0), 0);
    EXPECT_EQ(log.expansions.load(), 0) << "a ray that misses the box expands nothing";

    RayHitRecord loose = alongZ(5.0f);
    RayServer::RayScope scope(server, 0);
    ASSERT_EQ(server.traceRay(loose, 0), 1);
    EXPECT_EQ(keyOf(loose), 2);
    EXPECT_DOUBLE_EQ(loose.bestDistance, 9.0);
    EXPECT_EQ(log.expansions.load(), 1) << "the group's box is not on this ray";
    // Top: 100 + 10 * 2 children held + the children's own sizes (cluster 100, sphere 8), as the
    // primitives report them; the server's own structures for the expansion come on top.
    const int64_t own1 = server.stats().serverBytes;
    EXPECT_GT(own1, 0);
    EXPECT_EQ(server.memoryInUse() - own1, 100 + 20 + 100 + 8);

    RayHitRecord axis = alongZ(0.0f);
    ASSERT_EQ(server.traceRay(axis, 0), 1);
    EXPECT_EQ(keyOf(axis), 0) << "the nearer of the two spheres on the axis";
    EXPECT_DOUBLE_EQ(axis.bestDistance, 9.0);
    EXPECT_EQ(log.expansions.load(), 2);
    EXPECT_EQ(server.memoryInUse() - server.stats().serverBytes, 228 + 20 + 16);
    EXPECT_GT(server.stats().serverBytes, own1);
    EXPECT_EQ(server.stats().expansions, 2);
}

TEST_F(StaticFixture, CollapseAllReturnsToTheRegisteredStateAndKeepsIds) {
    // The loose sphere is a child of the top, which keeps its reserved ids; the group is
    // rebuilt on re-expansion and reserves anew, as the test clusters are written.
    RayHitRecord axis = alongZ();
    ASSERT_EQ(server.traceRay(axis, 0), 1);
    RayHitRecord first = alongZ(5.0f);
    {
        RayServer::RayScope scope(server, 0);
        ASSERT_EQ(server.traceRay(first, 0), 1);
        EXPECT_GE(first.hitId, 0);
    }
    int firstId = first.hitId;
    double firstDistance = first.bestDistance;
    server.collapseAll(0);
    EXPECT_EQ(log.liveChildren.load(), 0);
    EXPECT_EQ(log.collapses.load(), 2);
    EXPECT_EQ(log.collapsesWithoutNotice.load(), 0) << "collapseRequest tells before collapsing";
    EXPECT_EQ(server.memoryInUse(), 100);
    EXPECT_EQ(server.stats().serverBytes, 0);

    RayHitRecord again = alongZ(5.0f);
    ASSERT_EQ(server.traceRay(again, 0), 1);
    EXPECT_EQ(again.hitId, firstId) << "ids are reserved once and reused on re-expansion";
    EXPECT_EQ(again.bestDistance, firstDistance);
    EXPECT_EQ(log.expansions.load(), 3);
}

TEST_F(StaticFixture, DistanceRangeIsStrict) {
    struct Case {
        double tMin, tMax;
        int expectedKey; // -1: no hit
    } cases[] = {
        {0.0, 1e18, 0}, {0.0, 9.0, -1},  {0.0, 9.0001, 0}, {9.0, 1e18, 0},
        {9.5, 1e18, 0}, {11.0, 1e18, 1}, {11.5, 19.0, -1}, {30.0, 1e18, -1},
    };
    for (const Case& c : cases) {
        RayHitRecord ray = alongZ(0.0f, c.tMin, c.tMax);
        RayServer::RayScope scope(server, 0);
        int hit = server.traceRay(ray, 0);
        EXPECT_EQ(hit, c.expectedKey >= 0 ? 1 : 0) << c.tMin << ".." << c.tMax;
        if (hit && c.expectedKey >= 0) {
            EXPECT_EQ(keyOf(ray), c.expectedKey) << c.tMin << ".." << c.tMax;
        }
    }
}

// Alone, or with the server's structures freed on the team whose threads expanded them.
void expectClearForgetsEverything(StaticFixture& f, unsigned threads) {
    RayServer& server = f.server;
    ThreadTeam team(threads);
    // Each thread of the team expands what its ray reaches first.
    team.onEachThread([&](unsigned slot) {
        RayHitRecord ray = alongZ(5.0f * float(slot % 2));
        server.traceRay(ray, int(slot));
    });
    RayHitRecord ray = alongZ();
    ASSERT_EQ(server.traceRay(ray, 0), 1);
    ASSERT_EQ(server.stats().expansions, 2);
    int live = f.log.liveChildren.load();
    if (threads == 1)
        server.clear();
    else
        server.clear(team);
    EXPECT_EQ(server.topLevelCount(), 0);
    EXPECT_EQ(server.memoryInUse(), 0);
    EXPECT_EQ(server.stats().serverBytes, 0);
    EXPECT_EQ(server.getRegistrationValue(), 0);
    EXPECT_EQ(f.log.liveChildren.load(), live) << "clear() does not call the primitives";
    RayHitRecord after = alongZ();
    EXPECT_EQ(server.traceRay(after, 0), 0);
}

TEST_F(StaticFixture, ClearForgetsEverything) {
    expectClearForgetsEverything(*this, 1);
}

TEST_F(StaticFixture, ClearOnTheTeamForgetsEverything) {
    expectClearForgetsEverything(*this, 4);
}

TEST_F(StaticFixture, CollapsesWaitForTheScopeOfTheRayInFlight) {
    server.setMemoryLimit(150);
    {
        RayServer::RayScope scope(server, 0);
        RayHitRecord a = alongZ();
        ASSERT_EQ(server.traceRay(a, 0), 1);
        RayHitRecord b = alongZ(5.0f);
        ASSERT_EQ(server.traceRay(b, 0), 1);
        EXPECT_EQ(log.collapses.load(), 0) << "no collapse while this thread has a ray in flight";
        EXPECT_EQ(keyOf(a), 0) << "the hit primitive is still there";
    }
    EXPECT_GT(log.collapses.load(), 0);
    EXPECT_LE(server.memoryInUse(), 150);
}

TEST(RayServer, ReservedIdsAreConsecutiveAndStartAgainAfterReset) {
    // Two tops of three children each: the first expansion reserves 0..2, the next 3..5.
    ClusterSpec spec;
    for (int i = 0; i < 3; ++i) {
        SphereSpec s;
        s.centre = Vector(3.0f * i, 0, 10);
        s.radius = 1;
        s.key = i;
        spec.spheres.push_back(s);
    }
    SceneLog log;
    std::atomic<int> busy{0};
    Cluster<StaticBox> first(spec, log, busy);
    Cluster<StaticBox> second(spec, log, busy);
    RayServer server;
    server.addStaticPrimitive(&first, 0, 0);
    server.addStaticPrimitive(&second, 0, 1);
    RayHitRecord ray = alongZ(3.0f);
    ASSERT_EQ(server.traceRay(ray, 0), 1);
    EXPECT_EQ(first.idBase() + second.idBase(), 3) << "one got 0, the other 3";
    EXPECT_TRUE(ray.hitId == 1 || ray.hitId == 4);
    server.clear();
    server.resetIds();

    Cluster<StaticBox> third(spec, log, busy);
    server.addStaticPrimitive(&third, 0, 0);
    RayHitRecord again = alongZ(6.0f);
    ASSERT_EQ(server.traceRay(again, 0), 1);
    EXPECT_EQ(third.idBase(), 0);
    EXPECT_EQ(again.hitId, 2);
}

// A static primitive whose expansion tries every registration the server must refuse.
class Misbehaving : public Sphere<StaticBox> {
public:
    Misbehaving() : Sphere<StaticBox>(SphereSpec{Vector(0, 0, 10), Vector(), 1.0f, 0}, 0) {}
    int isExpandable() override { return 1; }
    int expand(QUtils::ExpansionContext& ctx, int thread) override {
        answers.push_back(ctx.registerChild(thread, &movingChild, this, 1));
        answers.push_back(ctx.registerChild(thread, &staticChild, &staticChild, 2));
        answers.push_back(
            ctx.registerChild(thread, static_cast<QUtils::StaticPrimitive*>(nullptr), this, 3));
        answers.push_back(ctx.unregisterChild(thread, &staticChild));
        answers.push_back(ctx.registerChild(thread, &staticChild, this, 4));
        return 0;
    }
    int collapse(QUtils::ExpansionContext& ctx, int thread) override {
        // Leaves its child registered and names a stranger.
        answers.push_back(ctx.unregisterChild(thread, &movingChild));
        return 0;
    }
    Sphere<MovingBox> movingChild{SphereSpec{Vector(0, 0, 10), Vector(), 1.0f, 1}, 1};
    Sphere<StaticBox> staticChild{SphereSpec{Vector(0, 0, 10), Vector(), 1.0f, 2}, 2};
    std::vector<int> answers;
};

TEST(RayServer, RefusesRegistrationsOutsideTheTree) {
    Misbehaving prim;
    RayServer server;
    EXPECT_EQ(server.addStaticPrimitive(nullptr, 0, 0), 0);
    EXPECT_EQ(server.addMovingPrimitive(nullptr, 0, 0), 0);
    ASSERT_EQ(server.addStaticPrimitive(&prim, 0, 0), 1);
    RayHitRecord ray = alongZ();
    ASSERT_EQ(server.traceRay(ray, 0), 1);
    EXPECT_EQ(ray.hitPrimitive, &prim.staticChild) << "only the proper registration is traced";
    server.collapseAll(0);
    EXPECT_EQ(prim.answers, (std::vector<int>{0, 0, 0, 0, 1, 0}));
    EXPECT_EQ(server.stats().refusedRegistrations, 3);
    EXPECT_EQ(server.stats().childrenLeftRegistered, 1);
}

TEST(RayServer, MovingBoxesExistOnlyInTheirTimeRange) {
    ClusterSpec spec;
    SphereSpec s;
    s.centre = Vector(-4, 0, 10);
    s.velocity = Vector(8, 0, 0); // crosses the z axis at t = 0.5
    s.radius = 1;
    s.key = 0;
    spec.spheres.push_back(s);
    SceneLog log;
    std::atomic<int> busy{0};
    Cluster<MovingBox> top(spec, log, busy);
    RayServer server;
    ASSERT_EQ(server.addMovingPrimitive(&top, 0, 0), 1);
    struct Case {
        float time;
        int hit;
    } cases[] = {{0.0f, 0}, {0.4f, 1}, {0.5f, 1}, {0.6f, 1}, {1.0f, 0}, {1.5f, 0}, {-0.5f, 0}};
    for (const Case& c : cases) {
        RayHitRecord ray;
        ray.setRay(Vector(0, 0, 0), Vector(0, 0, 1), 0.0, 1e18, c.time);
        EXPECT_EQ(server.traceRay(ray, 0), c.hit) << "time " << c.time;
    }
}

TEST(RayServer, TopLevelLeavesAreIntersectedDirectly) {
    Sphere<StaticBox> leaf(SphereSpec{Vector(0, 0, 10), Vector(), 2.0f, 9}, 9);
    RayServer server;
    ASSERT_EQ(server.addStaticPrimitive(&leaf, 0, 0), 1);
    EXPECT_EQ(server.memoryInUse(), 8);
    RayHitRecord ray = alongZ();
    ASSERT_EQ(server.traceRay(ray, 0), 1);
    EXPECT_EQ(ray.hitPrimitive, &leaf);
    EXPECT_DOUBLE_EQ(ray.bestDistance, 8.0);
    EXPECT_EQ(server.stats().expansions, 0);
}

// A leaf that reports its hits without naming itself in the record.
class SilentSphere : public Sphere<StaticBox> {
public:
    using Sphere<StaticBox>::Sphere;
    int intersect(RayHitRecord& ray) override {
        QUtils::GenericPrimitive* named = ray.hitPrimitive;
        int hit = Sphere<StaticBox>::intersect(ray);
        ray.hitPrimitive = named;
        return hit;
    }
};

TEST(RayServer, ALeafThatDoesNotNameItselfIsStillTheHitPrimitive) {
    // Both leaves share one box-tree leaf and are tested in registration order: the far one
    // first, so the near one's hit replaces a hit that already has a primitive.
    SilentSphere far(SphereSpec{Vector(0, 0, 20), Vector(), 1.0f, 1}, 1);
    SilentSphere near(SphereSpec{Vector(0, 0, 10), Vector(), 1.0f, 2}, 2);
    RayServer server;
    ASSERT_EQ(server.addStaticPrimitive(&far, 0, 0), 1);
    ASSERT_EQ(server.addStaticPrimitive(&near, 0, 1), 1);
    RayHitRecord ray = alongZ();
    ASSERT_EQ(server.traceRay(ray, 0), 1);
    EXPECT_DOUBLE_EQ(ray.bestDistance, 9.0);
    EXPECT_EQ(ray.hitId, 2);
    EXPECT_EQ(ray.hitPrimitive, &near) << "the nearest hit's own primitive";

    RayHitRecord beyond = alongZ(0.0f, 12.0);
    ASSERT_EQ(server.traceRay(beyond, 0), 1);
    EXPECT_EQ(beyond.hitPrimitive, &far);
}

// A top of 100 expandable children in a row along x, one sphere each (x = 3i, z = 10).
ClusterSpec row(int count) {
    ClusterSpec top;
    for (int i = 0; i < count; ++i) {
        ClusterSpec child;
        SphereSpec s;
        s.centre = Vector(3.0f * float(i), 0, 10);
        s.radius = 1;
        s.key = i;
        child.spheres.push_back(s);
        top.clusters.push_back(child);
    }
    return top;
}

TEST(RayServer, ManyExpandableSiblingsExpandWithTheirNeighbours) {
    // Rows far longer than a group.
    constexpr int kRow = 300;
    ClusterSpec spec = row(kRow);
    SceneLog log;
    std::atomic<int> busy{0};
    Cluster<StaticBox> top(spec, log, busy);
    RayServer server;
    ASSERT_EQ(server.addStaticPrimitive(&top, 0, 0), 1);

    RayHitRecord first = alongZ(0.0f);
    {
        RayServer::RayScope scope(server, 0);
        ASSERT_EQ(server.traceRay(first, 0), 1);
        EXPECT_EQ(keyOf(first), 0);
        EXPECT_DOUBLE_EQ(first.bestDistance, 9.0);
    }
    // The top, then the reached child with the neighbours of its group, not the whole row.
    const int once = log.expansions.load();
    EXPECT_GT(once, 2);
    EXPECT_LT(once, 1 + kRow / 2);
    RayHitRecord near = alongZ(3.0f);
    ASSERT_EQ(server.traceRay(near, 0), 1);
    EXPECT_EQ(log.expansions.load(), once) << "the neighbour was expanded with the first";

    // Rays to every child find each one's own sphere; every child is expanded once.
    for (int i = kRow - 1; i >= 0; --i) {
        RayHitRecord ray = alongZ(3.0f * float(i));
        RayServer::RayScope scope(server, 0);
        ASSERT_EQ(server.traceRay(ray, 0), 1) << i;
        EXPECT_EQ(keyOf(ray), i);
    }
    EXPECT_EQ(log.expansions.load(), 1 + kRow);
    EXPECT_EQ(server.stats().children, 2 * kRow);
    EXPECT_EQ(server.stats().childReferences, 2 * kRow);

    // Collapsed and traced again: the groups are built anew over the new children.
    server.collapseAll(0);
    EXPECT_EQ(log.liveChildren.load(), 0);
    EXPECT_EQ(server.memoryInUse(), 100);
    EXPECT_EQ(server.stats().childReferences, 0);
    RayHitRecord again = alongZ(150.0f);
    ASSERT_EQ(server.traceRay(again, 0), 1);
    EXPECT_EQ(keyOf(again), 50);
}

TEST(RayServer, UnderAMemoryLimitSiblingsExpandOneByOne) {
    ClusterSpec spec = row(100);
    SceneLog log;
    std::atomic<int> busy{0};
    Cluster<StaticBox> top(spec, log, busy);
    RayServer server;
    server.setMemoryLimit(int64_t(1) << 40);
    ASSERT_EQ(server.addStaticPrimitive(&top, 0, 0), 1);
    RayHitRecord first = alongZ(30.0f);
    ASSERT_EQ(server.traceRay(first, 0), 1);
    EXPECT_EQ(keyOf(first), 10);
    EXPECT_EQ(log.expansions.load(), 2) << "the top and the one child the ray reached";
}

// Over the limit, a collapse gives back what rays used least lately, and a quarter of the limit
// more than brings memory under it: of ten children expanded one after another, the first one,
// which the rays came back to since, stays, and the second goes.
TEST(RayServer, UnderAMemoryLimitTheLeastUsedCollapseFirst) {
    ClusterSpec spec = row(100);
    for (ClusterSpec& child : spec.clusters) // children that hold more than the top's array
        for (int k = 1; k < 40; ++k) {
            SphereSpec behind = child.spheres[0];
            behind.centre.z += 3.0f * float(k);
            behind.key += 1000 * k;
            child.spheres.push_back(behind);
        }
    SceneLog log;
    std::atomic<int> busy{0};
    Cluster<StaticBox> top(spec, log, busy);
    RayServer server;
    server.setMemoryLimit(int64_t(1) << 40); // marks uses, collapses nothing
    ASSERT_EQ(server.addStaticPrimitive(&top, 0, 0), 1);
    // Enough rays at a child that the server's clock moves on while they go there.
    auto rays = [&](int child, int count) {
        for (int i = 0; i < count; ++i) {
            RayHitRecord r = alongZ(3.0f * float(child));
            ASSERT_EQ(server.traceRay(r, 0), 1);
            ASSERT_EQ(keyOf(r), child);
        }
    };
    for (int child = 0; child < 10; ++child)
        rays(child, 64);
    rays(0, 64);
    ASSERT_EQ(log.expansions.load(), 11);
    ASSERT_EQ(log.collapses.load(), 0);
    const int64_t limit = server.memoryInUse();
    server.setMemoryLimit(limit);
    rays(10, 1); // over the limit
    EXPECT_GT(log.collapses.load(), 1);
    EXPECT_LE(server.memoryInUse(), limit - limit / 4);
    const int collapses = log.collapses.load();
    rays(0, 1);
    rays(10, 1);
    EXPECT_EQ(log.expansions.load(), 12) << "the child used again, and the newest, stayed";
    rays(1, 1);
    EXPECT_EQ(log.expansions.load(), 13) << "the child used least lately went first";
    EXPECT_EQ(log.collapses.load(), collapses);
}

TEST(QuonCore, SequenceDataNamesTheCoresRayServer) {
    QUtils::QuonCore core;
    EXPECT_EQ(core.getSequenceData().rayServer, &core.getRayServer());
    EXPECT_EQ(core.getSequenceData().motionBlurOn, 0);
}

} // namespace
