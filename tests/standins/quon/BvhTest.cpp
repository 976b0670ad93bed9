// The hierarchy over long slanted chains of small cubes lying side by side (as hairs do): the
// spatial build cuts them into parts within its reference budget, and a nearest-hit search
// through either build, or through payloads kept with the slots, finds what testing every
// cube finds.
#include "standins/quon/Bvh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace {

using QUtils::BoxSplitter;
using QUtils::Bvh;
using QUtils::RaySlab;
using QUtils::StaticBox;
using QUtils::Vector;

// A chain of cubes of half-size r along a slanted line: the stand-in for a leaning hair.
struct Chain {
    std::vector<StaticBox> cubes;

    StaticBox box() const {
        StaticBox b;
        for (const StaticBox& c : cubes)
            b.add(c);
        return b;
    }
    // The nearest cube the ray enters in [t0, t1), without the box test's tolerance (a hit
    // lies inside the item's box).
    bool hit(const Vector& o, const Vector& d, double t0, double t1, double& t) const {
        bool found = false;
        for (const StaticBox& c : cubes) {
            double lo = t0, hi = t1;
            for (int a = 0; a < 3 && lo <= hi; ++a) {
                double inv = 1.0 / QUtils::component(d, a);
                double ta = (QUtils::component(c.pmin, a) - QUtils::component(o, a)) * inv;
                double tb = (QUtils::component(c.pmax, a) - QUtils::component(o, a)) * inv;
                lo = std::max(lo, std::min(ta, tb));
                hi = std::min(hi, std::max(ta, tb));
            }
            if (lo <= hi && lo < t1) {
                t1 = lo;
                t = lo;
                found = true;
            }
        }
        return found;
    }
};

struct Ray {
    Vector origin, direction;
};

// A ray from about ten units away towards a point of the chains' region.
Ray rayTowardsTheChains(std::mt19937& rng) {
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    Vector target(1.4f * u(rng), u(rng), u(rng));
    Vector origin = target + Vector(u(rng) - 0.5f, u(rng) - 0.5f, u(rng) - 0.5f) * 20.0f;
    return Ray{origin, target - origin};
}

std::vector<Chain> chains(unsigned seed, int count) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<Chain> out(static_cast<size_t>(count));
    for (Chain& c : out) {
        // Roots on a small patch, all leaning about the same way, so that their boxes overlap.
        Vector root(u(rng), u(rng), 0.01f * u(rng));
        Vector lean(0.4f + 0.2f * u(rng), 0.2f * u(rng) - 0.1f, 0.9f + 0.1f * u(rng));
        const float r = 0.004f;
        for (int k = 0; k < 12; ++k) {
            Vector p = root + lean * (float(k) / 11.0f);
            StaticBox cube;
            cube.add(Vector(p.x - r, p.y - r, p.z - r));
            cube.add(Vector(p.x + r, p.y + r, p.z + r));
            c.cubes.push_back(cube);
        }
    }
    return out;
}

// Cuts a chain at a plane: each cube goes to the side(s) it lies on, cut at the plane.
class ChainSplitter final : public BoxSplitter {
public:
    explicit ChainSplitter(const std::vector<Chain>& c) : chains_(c) {}
    bool splits(int) const override { return true; }
    void split(int item, int axis, float position, StaticBox& left, StaticBox& right) override {
        ++calls;
        left.init();
        right.init();
        for (const StaticBox& c : chains_[static_cast<size_t>(item)].cubes) {
            if (QUtils::component(c.pmin, axis) <= position) {
                StaticBox l = c;
                QUtils::component(l.pmax, axis) =
                    std::min(QUtils::component(l.pmax, axis), position);
                left.add(l);
            }
            if (QUtils::component(c.pmax, axis) >= position) {
                StaticBox r = c;
                QUtils::component(r.pmin, axis) =
                    std::max(QUtils::component(r.pmin, axis), position);
                right.add(r);
            }
        }
    }
    int calls = 0;

private:
    const std::vector<Chain>& chains_;
};

struct Nearest {
    int item = -1;
    double t = 1e30;
    int visits = 0;
};

Nearest search(const Bvh& bvh, const std::vector<Chain>& items, const Ray& ray) {
    Nearest n;
    RaySlab slab(ray.origin, ray.direction);
    bvh.traverse(
        slab, 0.0, [&] { return n.t; },
        [&](int item) {
            ++n.visits;
            double t = 0.0;
            if (items[static_cast<size_t>(item)].hit(ray.origin, ray.direction, 0.0, n.t, t)) {
                n.t = t;
                n.item = item;
            }
        });
    return n;
}

Nearest bruteForce(const std::vector<Chain>& items, const Ray& ray) {
    Nearest n;
    for (size_t i = 0; i < items.size(); ++i) {
        double t = 0.0;
        if (items[i].hit(ray.origin, ray.direction, 0.0, n.t, t)) {
            n.t = t;
            n.item = static_cast<int>(i);
        }
    }
    return n;
}

TEST(BvhTest, SpatialBuildCutsLeaningItemsWithinItsBudget) {
    std::vector<Chain> items = chains(7u, 600);
    std::vector<StaticBox> boxes;
    for (const Chain& c : items)
        boxes.push_back(c.box());
    Bvh plain, spatial, fast;
    plain.build(boxes);
    ChainSplitter splitter(items);
    spatial.buildSpatial(boxes, splitter);
    // Built for speed alone over the same references: a shallower hierarchy, the same nearest
    // items.
    fast.buildSpatial(boxes, splitter, Bvh::Order::Free);

    EXPECT_EQ(plain.referenceCount(), items.size());
    EXPECT_GT(spatial.referenceCount(), 2 * items.size());
    EXPECT_LE(spatial.referenceCount(), Bvh::kMaxReferences * items.size());
    EXPECT_EQ(fast.referenceCount(), spatial.referenceCount());
    EXPECT_GT(splitter.calls, 0);
    EXPECT_LE(spatial.depth(), Bvh::kMaxDepth);
    EXPECT_LT(fast.depth(), spatial.depth());

    std::mt19937 rng(3u);
    int hits = 0;
    long plainVisits = 0, spatialVisits = 0;
    for (int i = 0; i < 2000; ++i) {
        Ray ray = rayTowardsTheChains(rng);
        Nearest want = bruteForce(items, ray);
        Nearest a = search(plain, items, ray);
        Nearest b = search(spatial, items, ray);
        Nearest c = search(fast, items, ray);
        ASSERT_EQ(a.item, want.item) << "ray " << i << " t " << a.t << " want " << want.t;
        ASSERT_EQ(a.t, want.t) << "ray " << i;
        ASSERT_EQ(b.item, want.item) << "ray " << i;
        ASSERT_EQ(b.t, want.t) << "ray " << i;
        ASSERT_EQ(c.item, want.item) << "ray " << i;
        ASSERT_EQ(c.t, want.t) << "ray " << i;
        hits += want.item >= 0;
        plainVisits += a.visits;
        spatialVisits += b.visits;
    }
    EXPECT_GT(hits, 200);
    // The parts keep rays away from chains they only pass near.
    EXPECT_LT(spatialVisits, plainVisits);
}

// A caller that keeps its items as the slots' payloads (as the ray server keeps its leaves)
// reaches the same nearest items through them as through the items' indexes; slots that no
// reference takes keep a null payload and are never visited. Nodes of four or of eight.
TEST(BvhTest, SlotPayloadsLeadToTheSlotsItems) {
    std::vector<Chain> items = chains(11u, 300);
    std::vector<StaticBox> boxes;
    for (const Chain& c : items)
        boxes.push_back(c.box());
    for (Bvh::Order order : {Bvh::Order::Kept, Bvh::Order::Free}) {
        SCOPED_TRACE(order == Bvh::Order::Free ? "free order" : "kept order");
        ChainSplitter splitter(items);
        Bvh bvh;
        bvh.buildSpatial(boxes, splitter, order);
        const std::vector<int>& slots = bvh.slotItems();
        for (size_t s = 0; s < slots.size(); ++s) {
            ASSERT_EQ(bvh.slotPayload(static_cast<int>(s)), nullptr);
            if (slots[s] >= 0)
                bvh.setSlotPayload(static_cast<int>(s), &items[static_cast<size_t>(slots[s])]);
        }
        std::mt19937 rng(5u);
        for (int i = 0; i < 500; ++i) {
            Ray ray = rayTowardsTheChains(rng);
            Nearest want = search(bvh, items, ray);
            Nearest got;
            RaySlab slab(ray.origin, ray.direction);
            bvh.traverseSlots(
                slab, 0.0, [&] { return got.t; },
                [&](int slot) {
                    const auto* chain = static_cast<const Chain*>(bvh.slotPayload(slot));
                    ASSERT_NE(chain, nullptr) << "slot " << slot;
                    double t = 0.0;
                    if (chain->hit(ray.origin, ray.direction, 0.0, got.t, t)) {
                        got.t = t;
                        got.item = static_cast<int>(chain - items.data());
                    }
                });
            ASSERT_EQ(got.item, want.item) << "ray " << i;
            ASSERT_EQ(got.t, want.t) << "ray " << i;
        }
    }
}

// A chain of one cube near the largest floats, where nodes of eight cannot pack their planes.
Chain farOutChain() {
    Chain far;
    StaticBox cube;
    cube.add(Vector(2e37f, -1e33f, -1e33f));
    cube.add(Vector(2e37f + 1e33f, 1e33f, 1e33f));
    far.cubes.push_back(cube);
    return far;
}

// A build whose share other threads help with gives the hierarchy the build gives alone: the
// same references in the same slots, and the same items met by every ray; also where one box
// lies too far out for nodes of eight to pack their planes.
TEST(BvhTest, ASharedBuildGivesTheHierarchyOfABuildAlone) {
    QUtils::BuildShare share;
    EXPECT_FALSE(share.help()) << "no build runs";
    for (bool farOut : {false, true})
        for (Bvh::Order order : {Bvh::Order::Kept, Bvh::Order::Free}) {
            SCOPED_TRACE(order == Bvh::Order::Free ? "free order" : "kept order");
            SCOPED_TRACE(farOut ? "one chain far out" : "chains near");
            std::vector<Chain> items = chains(5u, 12000);
            if (farOut)
                items.push_back(farOutChain());
            std::vector<StaticBox> boxes;
            for (const Chain& c : items)
                boxes.push_back(c.box());
            ChainSplitter splitter(items);
            Bvh alone, shared;
            alone.buildSpatial(boxes, splitter, order);
            ASSERT_GT(alone.referenceCount(), 40000u) << "too few references for parts to share";

            std::atomic<bool> built{false};
            std::atomic<int> helped{0};
            std::vector<std::thread> helpers;
            for (int k = 0; k < 3; ++k)
                helpers.emplace_back([&] {
                    while (!built.load())
                        if (share.help())
                            helped.fetch_add(1);
                        else
                            std::this_thread::yield();
                });
            shared.buildSpatial(boxes, splitter, order, &share);
            built.store(true);
            for (std::thread& t : helpers)
                t.join();
            EXPECT_FALSE(share.help()) << "the build left nothing behind";
            RecordProperty(order == Bvh::Order::Free ? "helped_free" : "helped_kept",
                           helped.load());

            EXPECT_EQ(shared.slotItems(), alone.slotItems());
            EXPECT_EQ(shared.referenceCount(), alone.referenceCount());
            EXPECT_EQ(shared.depth(), alone.depth());
            EXPECT_EQ(shared.bytes(), alone.bytes());
            std::mt19937 rng(9u);
            for (int i = 0; i < 500; ++i) {
                Ray ray = rayTowardsTheChains(rng);
                Nearest a = search(alone, items, ray);
                Nearest b = search(shared, items, ray);
                ASSERT_EQ(b.item, a.item) << "ray " << i;
                ASSERT_EQ(b.t, a.t) << "ray " << i;
                ASSERT_EQ(b.visits, a.visits) << "ray " << i;
            }
        }
}

TEST(BvhTest, UnboundedBoxesLeaveTheSpatialBuildToTheMedianSplit) {
    std::vector<Chain> items = chains(9u, 40);
    std::vector<StaticBox> boxes;
    for (const Chain& c : items)
        boxes.push_back(c.box());
    boxes[5].pmax.z = INFINITY;
    boxes[6] = StaticBox(); // empty: never reached
    ChainSplitter splitter(items);
    Bvh bvh;
    bvh.buildSpatial(boxes, splitter);
    EXPECT_EQ(splitter.calls, 0);
    EXPECT_EQ(bvh.referenceCount(), items.size() - 1);
}

// Planes too far out to pack into a node's line (near the largest floats) leave the nodes of
// eight their planes in single precision: rays find the same nearest items near the origin and
// far out.
TEST(BvhTest, NodesOfEightFarOutFindWhatTestingEveryItemFinds) {
    std::vector<Chain> items = chains(13u, 200);
    items.push_back(farOutChain());
    std::vector<StaticBox> boxes;
    for (const Chain& c : items)
        boxes.push_back(c.box());
    ChainSplitter splitter(items);
    Bvh bvh;
    bvh.buildSpatial(boxes, splitter, Bvh::Order::Free);
    std::mt19937 rng(17u);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    int farHits = 0;
    for (int i = 0; i < 1000; ++i) {
        const Ray ray =
            i % 2 ? rayTowardsTheChains(rng)
                  : Ray{Vector(1.9e37f, 0.0f, 0.0f), Vector(1.0f, 1e-5f * u(rng), 1e-5f * u(rng))};
        const Nearest want = bruteForce(items, ray);
        const Nearest got = search(bvh, items, ray);
        ASSERT_EQ(got.item, want.item) << "ray " << i;
        ASSERT_EQ(got.t, want.t) << "ray " << i;
        farHits += want.item == int(items.size()) - 1;
    }
    EXPECT_GT(farHits, 100);
}

TEST(BvhTest, EmptyInputGivesAnEmptyHierarchy) {
    std::vector<Chain> none;
    ChainSplitter splitter(none);
    Bvh bvh;
    bvh.buildSpatial({}, splitter);
    EXPECT_TRUE(bvh.empty());
    EXPECT_EQ(bvh.depth(), 0);
    EXPECT_EQ(search(bvh, none, Ray{Vector(0, 0, -1), Vector(0, 0, 1)}).visits, 0);
}

} // namespace

// The four-box test never misses a box the exact test of the same widened box meets, also
// where rays graze corners, run parallel to an axis (inside and outside the slab) or start
// inside, and its entry is not beyond the exact one by more than a rounding; empty lanes are
// never met. A box it meets that the exact test misses lies within a rounding of the ray.
TEST(BvhTest, FourBoxTestIsConservative) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(-10.0f, 10.0f), size(0.0f, 3.0f);
    int extra = 0, met = 0;
    for (int round = 0; round < 20000; ++round) {
        Vector o(u(rng), u(rng), u(rng));
        Vector d(u(rng), u(rng), u(rng));
        if (round % 5 == 1)
            d.x = 0.0f; // parallel to the x slabs
        if (round % 7 == 2)
            d.y = 0.0f, d.z = 0.0f;
        QUtils::BoxLanes lanes;
        StaticBox boxes[4];
        const int used = 1 + round % 4; // the others stay empty
        for (int k = 0; k < used; ++k) {
            StaticBox b;
            const Vector c(u(rng), u(rng), u(rng));
            b.add(c - Vector(size(rng), size(rng), size(rng)));
            b.add(c + Vector(size(rng), size(rng), size(rng)));
            if (round % 3 == 0) {
                // A corner on the ray: the exact test's edge.
                const Vector corner = o + d * std::fabs(u(rng));
                b = StaticBox();
                b.add(corner);
                b.add(corner + Vector(size(rng), size(rng), size(rng)));
            }
            boxes[k] = RaySlab::widened(b);
            lanes.set(k, boxes[k]);
        }
        const RaySlab slab(o, d);
        const double t0 = round % 2 ? 0.0 : 0.5, t1 = round % 4 == 3 ? 4.0 : 1e18;
        float entry[4];
        const unsigned mask = slab.lanes().hits(lanes, t0, t1, entry);
        for (int k = 0; k < 4; ++k) {
            double exact = 0.0;
            const bool hit = k < used && slab.hitsWidened(boxes[k], t0, t1, &exact);
            const bool lane = (mask >> k) & 1u;
            if (k >= used) {
                EXPECT_FALSE(lane) << "an empty lane, round " << round;
                continue;
            }
            if (hit) {
                ++met;
                ASSERT_TRUE(lane) << "round " << round << " lane " << k;
                EXPECT_LE(entry[k], exact + 1e-5 * (1.0 + std::fabs(exact))) << round;
                EXPECT_TRUE(QUtils::LaneRay::before(entry[k], exact)) << round;
            } else if (lane) {
                ++extra;
            }
        }
    }
    EXPECT_GT(met, 5000);
    EXPECT_LT(extra, met / 100) << "boxes met only within a rounding stay few";
}
