// build(): the lookup tree, group boxes and neighbour radii.
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "MapTestSupport.h"
#include "ReferenceNeighbours.h"
#include "TempDir.h"
#include "irradiance/DefaultIrradianceMap.h"

namespace {

using irrtest::sampleAt;

class Build : public ::testing::Test {
protected:
    void params(int mode, int neighbours, bool groups = false, int interpolation = 20) {
        IrradianceMapParams p = defaultIrradianceMapParams();
        p.neighbourMode = mode;
        p.neighbourCount = neighbours;
        p.useGroups = groups ? 1 : 0;
        p.interpolationSamples = interpolation;
        map_->setParams(1, &p, 0);
    }
    void add(const IrradianceSample& s) { map_->addSample(&s); }
    void add(const std::vector<IrradianceSample>& v) {
        for (const auto& s : v)
            add(s);
    }
    std::vector<float> radii() {
        std::vector<float> r;
        for (const auto& s : irrtest::allSamples(*map_))
            r.push_back(s.radius);
        return r;
    }
    DefaultIrradianceMap& impl() { return *static_cast<DefaultIrradianceMap*>(map_.get()); }

    irrtest::MapPtr map_ = irrtest::newMap();
};

// Walks a built tree: every sample once, every box around what is below it.
struct TreeCheck {
    std::multiset<const IrradianceSample*> seen;
    int maxDepth = 0;
    bool boxesHold = true;
    bool spheres = false;

    void sample(const IrradianceSample* s, const LookupTreeNode* parent) {
        seen.insert(s);
        for (const LookupTreeNode* n = parent; n; n = nullptr) {
            const float r = spheres ? std::sqrt(s->radius) : 0.0f;
            for (int a = 0; a < 3; ++a) {
                if (s->position[a] - r < n->boxMin[a] || s->position[a] + r > n->boxMax[a])
                    boxesHold = false;
            }
        }
    }
    // Returns the samples below, so each node's box can be checked against all of them.
    std::vector<const IrradianceSample*> node(const LookupTreeNode* n, int level) {
        maxDepth = std::max(maxDepth, level);
        std::vector<const IrradianceSample*> below;
        for (int side = 0; side < 2; ++side) {
            const bool isSample = side == 0 ? n->leftIsSample() : n->rightIsSample();
            void* child = side == 0 ? n->left : n->right;
            if (isSample) {
                sample(static_cast<const IrradianceSample*>(child), n);
                below.push_back(static_cast<const IrradianceSample*>(child));
                maxDepth = std::max(maxDepth, level + 1);
            } else {
                auto more = node(static_cast<const LookupTreeNode*>(child), level + 1);
                below.insert(below.end(), more.begin(), more.end());
            }
        }
        for (const IrradianceSample* s : below) {
            const float r = spheres ? std::sqrt(s->radius) : 0.0f;
            for (int a = 0; a < 3; ++a) {
                if (s->position[a] - r < n->boxMin[a] || s->position[a] + r > n->boxMax[a])
                    boxesHold = false;
            }
        }
        return below;
    }
};

std::vector<IrradianceSample> uniformSamples(int n, unsigned seed, bool planar = false) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-10.0f, 10.0f);
    std::vector<IrradianceSample> v;
    for (int i = 0; i < n; ++i) {
        IrradianceSample s = sampleAt(u(rng), u(rng), planar ? 0.0f : u(rng));
        if (!planar) {
            float nrm[3] = {u(rng), u(rng), u(rng)};
            const float l = std::sqrt(nrm[0] * nrm[0] + nrm[1] * nrm[1] + nrm[2] * nrm[2]);
            for (int a = 0; a < 3; ++a)
                s.normal[a] = nrm[a] / l;
        }
        s.level = static_cast<int>(rng() % 3);
        s.group = static_cast<int>(rng() % 4);
        v.push_back(s);
    }
    return v;
}

// Clusters of exactly coincident positions (with differing normals and levels) among spread ones.
std::vector<IrradianceSample> withDuplicates(int clusters, int perCluster, unsigned seed) {
    std::vector<IrradianceSample> v = uniformSamples(clusters * 3, seed);
    std::mt19937 rng(seed + 1);
    for (int c = 0; c < clusters; ++c) {
        for (int i = 0; i < perCluster; ++i) {
            IrradianceSample s = v[static_cast<size_t>(c)];
            s.level = static_cast<int>(rng() % 3);
            if (rng() % 4 == 0)
                s.normal[2] = -s.normal[2];
            v.insert(v.begin() + static_cast<long>(rng() % v.size()), s);
        }
    }
    return v;
}

// Positions that differ by one float step on x (the midpoint of 1 + 2^-23 and 1 + 2^-22 rounds
// onto the larger), otherwise coincident, with mixed normals and levels.
std::vector<IrradianceSample> oneStepApart(int n, unsigned seed) {
    const float lo = std::nextafter(1.0f, 2.0f);
    const float hi = std::nextafter(lo, 2.0f);
    EXPECT_EQ((lo + hi) / 2.0f, hi);
    std::mt19937 rng(seed);
    std::vector<IrradianceSample> v;
    for (int i = 0; i < n; ++i) {
        IrradianceSample s = sampleAt(rng() % 2 ? hi : lo, 2, 3);
        s.level = static_cast<int>(rng() % 3);
        if (rng() % 4 == 0)
            s.normal[2] = -1;
        v.push_back(s);
    }
    return v;
}

TEST_F(Build, TreeHoldsEverySampleOnce) {
    const std::vector<std::vector<IrradianceSample>> sets = {
        uniformSamples(2, 1),      uniformSamples(3, 2),
        uniformSamples(1000, 3),   uniformSamples(500, 4, true),
        withDuplicates(10, 30, 5), std::vector<IrradianceSample>(257, sampleAt(1, 2, 3))};
    for (const auto& set : sets) {
        map_->clear();
        add(set);
        map_->build(0);
        const LookupTree& t = impl().tree();
        ASSERT_NE(t.root, nullptr);
        EXPECT_FALSE(t.rootIsSample);
        TreeCheck check;
        check.node(static_cast<const LookupTreeNode*>(t.root), 1);
        EXPECT_TRUE(check.boxesHold);
        EXPECT_EQ(check.maxDepth, t.depth);
        std::set<const IrradianceSample*> expected;
        for (auto* b = impl().samples().firstBlock(); b; b = b->nextBlock()) {
            for (int i = 0; i < b->used; ++i)
                expected.insert(b->items() + i);
        }
        EXPECT_EQ(check.seen.size(), set.size());
        EXPECT_EQ(std::set<const IrradianceSample*>(check.seen.begin(), check.seen.end()),
                  expected);
    }
}

TEST_F(Build, SplitsAtTheMiddleOfTheLargestExtent) {
    // x extent 4, y extent 4 (tie: x wins), z 1.
    add(sampleAt(0, 0, 0));
    add(sampleAt(4, 1, 1));
    add(sampleAt(1, 4, 0));
    map_->build(0);
    const auto* root = static_cast<const LookupTreeNode*>(impl().tree().root);
    EXPECT_EQ(root->axis(), 0);
    EXPECT_EQ(root->split, 2.0f);
    EXPECT_EQ(root->boxMin[1], 0.0f);
    EXPECT_EQ(root->boxMax[1], 4.0f);
    EXPECT_EQ(root->invRadiusBound, 1e18f);
    // Right part: the sample beyond 2 on x, alone.
    EXPECT_TRUE(root->rightIsSample());
    EXPECT_EQ(static_cast<const IrradianceSample*>(root->right)->position[0], 4.0f);
    EXPECT_EQ(impl().tree().depth, 3);
}

TEST_F(Build, OneSampleGetsNoTreeAndKeepsItsRadius) {
    IrradianceSample s = sampleAt(1, 1, 1);
    s.radius = 0.5f;
    add(s);
    for (int mode : {2, 3}) {
        params(mode, 15);
        map_->build(kIrradianceBuildAll);
        EXPECT_EQ(impl().tree().root, nullptr);
        EXPECT_EQ(radii()[0], 0.5f);
    }
}

TEST_F(Build, OtherFlagsAndModesLeaveRadiiAlone) {
    add(uniformSamples(40, 9));
    const auto before = radii();
    for (int mode : {0, 1, 2, 3, 4}) {
        params(mode, 15);
        map_->build(0);
        map_->build(0x7ffe);
        EXPECT_EQ(radii(), before);
    }
    params(4, 15);
    map_->build(kIrradianceBuildAll);
    EXPECT_EQ(radii(), before);
}

const float kFive[5][2] = {{0, 0}, {1, 0}, {0, 2}, {3, 3}, {-1, -1}};

TEST_F(Build, NearestRadiiOnFiveSamples) {
    for (const auto& p : kFive)
        add(sampleAt(p[0], p[1], 0));
    params(3, 3);
    map_->build(kIrradianceBuildAll);
    const auto r = radii();
    const float expected[5] = {std::sqrt(2.0f / 3), std::sqrt(5.0f / 3), std::sqrt(5.0f / 3),
                               std::sqrt(13.0f / 3), std::sqrt(5.0f / 3)};
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ(r[static_cast<size_t>(i)], expected[i]) << i;
    EXPECT_NEAR(r[0], 0.8165f, 1e-4f);
    EXPECT_NEAR(r[3], 2.0817f, 1e-4f);

    params(3, 15);
    map_->build(kIrradianceBuildAll);
    EXPECT_FLOAT_EQ(radii()[0], std::sqrt(18.0f / 5.0f)); // 1.8974
}

TEST_F(Build, NearestRadiiRespectLevels) {
    for (int i = 0; i < 5; ++i) {
        IrradianceSample s = sampleAt(kFive[i][0], kFive[i][1], 0);
        s.level = i == 1 ? 1 : 0;
        add(s);
    }
    params(3, 3);
    map_->build(kIrradianceBuildAll);
    EXPECT_FLOAT_EQ(radii()[0], std::sqrt(4.0f / 3.0f)); // 1.1547
    EXPECT_FLOAT_EQ(radii()[1], std::sqrt(5.0f / 3.0f)); // 1.291
}

TEST_F(Build, OppositeNormalsCountInModeThreeOnly) {
    add(sampleAt(0, 0, 0, 0, 0, 1));
    add(sampleAt(1, 0, 0, 0, 0, -1));
    params(3, 2);
    map_->build(kIrradianceBuildAll);
    EXPECT_FLOAT_EQ(radii()[0], std::sqrt(0.5f));
    // Mode 2, two a quadrant: alone in its quadrant, the first sample keeps only itself.
    params(2, 8);
    map_->build(kIrradianceBuildAll);
    EXPECT_EQ(radii()[0], 20.0f * 1e18f / 1.0f);
    // With the same normal the second counts too.
    map_->clear();
    add(sampleAt(0, 0, 0));
    add(sampleAt(1, 0, 0));
    map_->build(kIrradianceBuildAll);
    EXPECT_EQ(radii()[0], 20.0f * 1e18f / 2.0f);
}

TEST_F(Build, QuadrantRadiiWhenNoQuadrantFills) {
    // Fewer samples than a quadrant holds (15 neighbours: 4 a quadrant): no heap ever fills,
    // so every bound stays 1e18, also when all samples fall into one quadrant. With the normal
    // (0, 0, 1) the offset (-1, -0.2, 0) lies in quadrant 0 of the tangent frame, as the query
    // itself does, so the line below puts three samples into one heap of four.
    const std::vector<std::vector<IrradianceSample>> sets = {
        {sampleAt(0, 0, 0), sampleAt(1, 0, 0), sampleAt(0, 2, 0)},
        {sampleAt(0, 0, 0), sampleAt(-1, -0.2f, 0), sampleAt(-2, -0.4f, 0)},
    };
    for (const auto& set : sets) {
        map_->clear();
        add(set);
        params(2, 15);
        map_->build(kIrradianceBuildAll);
        for (float r : radii()) {
            EXPECT_EQ(r, 20.0f * 1e18f / 3.0f);
            EXPECT_NEAR(r, 6.67e18f, 0.01e18f);
        }
    }
}

TEST_F(Build, QuadrantBoundsTightenInVisitOrder) {
    // Normal (0, 0, 1): t1 = normalise(-0.98432, 0.643782, 0), t2 = N x t1. Seen from the
    // origin q, A = (-1, 0, 0) lies in quadrant 0, B = (0, -2, 0) in 1, C = (0, 3, 0) in 2; in
    // the plane the measures are the squared distances 1, 4 and 9. Eight neighbours: two a
    // quadrant. The tree splits y at 0.5 (C alone on the right), then y at -1 (B alone on the
    // left), so q, nearer child first, visits q, A, B, then C. q and A fill quadrant 0:
    // b0 = 1 and the other bounds 5 x 1; B (4 < 5) enters quadrant 1, C (9) is refused.
    // D = 5, n = 3: radius 20 x 5 / 3. Visiting C before A would have kept it (25).
    add(sampleAt(0, 0, 0));
    add(sampleAt(-1, 0, 0));
    add(sampleAt(0, -2, 0));
    add(sampleAt(0, 3, 0));
    params(2, 8);
    map_->build(kIrradianceBuildAll);
    EXPECT_FLOAT_EQ(radii()[0], 20.0f * 5.0f / 3.0f);
}

TEST_F(Build, QuadrantRadiiAreZeroWithOneNeighbourAQuadrant) {
    add(uniformSamples(30, 11, true));
    for (int k = 1; k <= 4; ++k) {
        params(2, k);
        map_->build(kIrradianceBuildAll);
        for (float r : radii())
            EXPECT_EQ(r, 0.0f) << k;
    }
}

TEST_F(Build, NeighbourCountBelowOneLeavesRadii) {
    add(uniformSamples(30, 12));
    const auto before = radii();
    for (int mode : {2, 3}) {
        for (int k : {0, -1, -100}) {
            params(mode, k);
            map_->build(kIrradianceBuildAll);
            EXPECT_EQ(radii(), before) << mode << " " << k;
        }
    }
}

TEST_F(Build, HugeNeighbourCountsNeedNoMemoryOfTheirOwn) {
    // The counts set no memory aside beyond what the samples can fill; none of the heaps
    // fills, so the radii are those of "every sample a neighbour".
    for (const auto& p : kFive)
        add(sampleAt(p[0], p[1], 0));
    params(3, INT_MAX);
    map_->build(kIrradianceBuildAll);
    EXPECT_FLOAT_EQ(radii()[0], std::sqrt(18.0f / 5.0f));
    params(2, INT_MAX);
    map_->build(kIrradianceBuildAll);
    for (float r : radii())
        EXPECT_EQ(r, 20.0f * 1e18f / 5.0f);
}

TEST_F(Build, InterpolationSamplesIsUnsigned) {
    add(sampleAt(0, 0, 0));
    add(sampleAt(1, 0, 0));
    params(2, 15, false, -1);
    map_->build(kIrradianceBuildAll);
    EXPECT_EQ(radii()[0], 4294967295.0f * 1e18f / 2.0f);
}

// The radii must match the plain recursive rules exactly, on spread, planar and duplicated
// positions, with levels, mixed normals and groups.
TEST_F(Build, RadiiMatchTheReferenceRules) {
    struct Case {
        const char* what;
        std::vector<IrradianceSample> samples;
        int k;
        bool groups;
    };
    std::vector<IrradianceSample> square;
    for (int i = 0; i < 50; ++i)
        square.push_back(
            sampleAt(static_cast<float>(i % 7) * 1.37f + 0.1f * static_cast<float>(i / 7),
                     static_cast<float>(i / 7) * 1.41f, 0));
    // Along (-1, -0.2, 0) from each sample: one quadrant of the tangent frame of (0, 0, 1).
    std::vector<IrradianceSample> line;
    for (int i = 0; i < 5; ++i)
        line.push_back(sampleAt(-static_cast<float>(i), -0.2f * static_cast<float>(i), 0));
    const Case cases[] = {
        {"square", square, 15, false},
        {"uniform", uniformSamples(400, 21), 15, false},
        {"uniform, groups", uniformSamples(400, 22), 15, true},
        {"planar", uniformSamples(400, 23, true), 7, false},
        {"planar, groups", uniformSamples(300, 24, true), 20, true},
        {"duplicates", withDuplicates(12, 25, 25), 15, false},
        {"duplicates, groups", withDuplicates(8, 40, 26), 9, true},
        {"all coincident", std::vector<IrradianceSample>(120, sampleAt(3, 3, 3)), 15, false},
        // Fewer samples than a quadrant's share: heaps may hold all of a quadrant and stay
        // short of full (40 neighbours, 10 a quadrant), or fill with all five (17: 5 a quadrant).
        {"line, few", line, 40, false},
        {"line, share of five", line, 17, false},
        {"one step apart", oneStepApart(300, 52), 15, false},
    };
    for (const Case& c : cases) {
        for (int mode : {2, 3}) {
            SCOPED_TRACE(::testing::Message() << c.what << ", mode " << mode);
            map_->clear();
            add(c.samples);
            params(mode, c.k, c.groups);
            map_->build(kIrradianceBuildAll);
            std::vector<float> boxes;
            for (int g = 0; g < impl().groupCount(); ++g)
                boxes.insert(boxes.end(), impl().groupBox(g), impl().groupBox(g) + 6);
            const auto ref = irrtest::referenceRadii(c.samples, mode, c.k, 20, c.groups, boxes);
            const auto got = radii();
            ASSERT_EQ(got.size(), ref.radius.size());
            for (size_t i = 0; i < got.size(); ++i)
                ASSERT_EQ(got[i], ref.radius[i]) << "sample " << i;
            if (mode == 2 && std::string(c.what) == "square") {
                // At most 4 x 4 neighbours a sample, fewer near the square's edges.
                size_t fewest = 16;
                for (size_t kept : ref.kept) {
                    EXPECT_LE(kept, 16u);
                    fewest = std::min(fewest, kept);
                }
                EXPECT_LT(fewest, 16u);
            }
        }
    }
}

TEST_F(Build, SecondTreeKinds) {
    add(uniformSamples(300, 31));
    params(2, 15);
    map_->build(kIrradianceBuildAll);
    {
        TreeCheck check;
        check.spheres = true;
        check.node(static_cast<const LookupTreeNode*>(impl().tree().root), 1);
        EXPECT_TRUE(check.boxesHold);
        EXPECT_EQ(check.seen.size(), 300u);
    }
    params(3, 15);
    map_->build(kIrradianceBuildAll);
    const auto* root = static_cast<const LookupTreeNode*>(impl().tree().root);
    float smallest = HUGE_VALF;
    for (float r : radii())
        smallest = std::min(smallest, 1.0f / r);
    EXPECT_EQ(root->invRadiusBound, smallest);
    TreeCheck check;
    check.node(root, 1);
    EXPECT_EQ(check.seen.size(), 300u);
}

TEST_F(Build, GroupBoxes) {
    IrradianceSample a = sampleAt(1, 2, 3);
    IrradianceSample b = sampleAt(-1, 5, 0);
    IrradianceSample c = sampleAt(7, 7, 7);
    c.group = 3;
    add(a);
    add(b);
    add(c);
    params(3, 15, true);
    map_->build(0);
    ASSERT_EQ(impl().groupCount(), 4);
    const float g0[6] = {-1, 2, 0, 1, 5, 3};
    const float g3[6] = {7, 7, 7, 7, 7, 7};
    const float empty[6] = {1e20f, 1e20f, 1e20f, -1e20f, -1e20f, -1e20f};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(impl().groupBox(0)[i], g0[i]);
        EXPECT_EQ(impl().groupBox(1)[i], empty[i]);
        EXPECT_EQ(impl().groupBox(2)[i], empty[i]);
        EXPECT_EQ(impl().groupBox(3)[i], g3[i]);
    }
}

TEST_F(Build, GroupNumbersFromFilesDoNotSizeMemory) {
    IrradianceSample neg = sampleAt(0, 0, 0);
    neg.group = -5;
    IrradianceSample huge = sampleAt(1, 0, 0);
    huge.group = 0x7fffffff;
    IrradianceSample ok = sampleAt(2, 0, 0);
    ok.group = 2;
    add(neg);
    add(huge);
    add(ok);
    params(3, 15, true);
    map_->build(kIrradianceBuildAll);
    EXPECT_EQ(impl().groupCount(), 3);
    EXPECT_EQ(impl().groupBox(-5), nullptr);
    // Samples outside the boxes still get radii, among their own group only.
    const auto r = radii();
    EXPECT_EQ(r[0], 0.0f);
    EXPECT_EQ(r[1], 0.0f);
    EXPECT_EQ(r[2], 0.0f);
}

TEST_F(Build, CoincidentPositionsStayShallow) {
    // A peel-one chain would be 100000 levels deep and take quadratic time; the depth shows it.
    const int n = 100000;
    for (int i = 0; i < n; ++i) {
        IrradianceSample s = sampleAt(1.5f, -2.0f, 0.25f);
        s.radius = 1.0f;
        add(s);
    }
    for (int mode : {2, 3}) {
        params(mode, 15);
        map_->build(kIrradianceBuildAll);
        EXPECT_LE(impl().tree().depth, 20);
        for (float r : radii())
            ASSERT_EQ(r, 0.0f);
    }
}

TEST_F(Build, PositionsOneStepApartStayShallow) {
    const auto set = oneStepApart(20000, 51);
    add(set);
    for (int mode : {2, 3}) {
        params(mode, 15);
        map_->build(kIrradianceBuildAll);
        // A peel-one chain would be about 10000 levels deep.
        EXPECT_LE(impl().tree().depth, 64);
        TreeCheck check;
        check.spheres = mode == 2;
        check.node(static_cast<const LookupTreeNode*>(impl().tree().root), 1);
        EXPECT_TRUE(check.boxesHold);
        EXPECT_EQ(check.seen.size(), set.size());
    }
}

TEST_F(Build, FlatZeroRadiusSamplesDoNotChainTheSphereTree) {
    // Mode 2 with one neighbour a quadrant gives every sample radius 0; on a plane the sphere
    // tree then has flat nodes, which must not peel one sample a level.
    add(uniformSamples(20000, 41, true));
    params(2, 4);
    map_->build(kIrradianceBuildAll);
    EXPECT_LE(impl().tree().depth, 64);
    TreeCheck check;
    check.spheres = true;
    check.node(static_cast<const LookupTreeNode*>(impl().tree().root), 1);
    EXPECT_EQ(check.seen.size(), 20000u);
}

TEST_F(Build, InfiniteSpheresDoNotChainTheSphereTree) {
    // A zero normal refuses every neighbour, so mode 2 leaves the file's radius: an infinite
    // sphere is as large as every node and would get a leaf of its own a level at a time.
    std::vector<IrradianceSample> set;
    for (int i = 0; i < 20000; ++i) {
        IrradianceSample s =
            sampleAt(static_cast<float>(i), static_cast<float>(i % 17), 0, 0, 0, 0);
        s.radius = HUGE_VALF;
        set.push_back(s);
    }
    add(set);
    params(2, 15);
    map_->build(kIrradianceBuildAll);
    for (float r : radii())
        ASSERT_EQ(r, HUGE_VALF);
    EXPECT_LE(impl().tree().depth, 128);
    TreeCheck check;
    check.node(static_cast<const LookupTreeNode*>(impl().tree().root), 1);
    EXPECT_EQ(check.seen.size(), set.size());
}

TEST_F(Build, NotANumberPositionsDoNotChain) {
    for (int i = 0; i < 3000; ++i) {
        IrradianceSample s = sampleAt(i % 2 ? std::nanf("") : static_cast<float>(i), 0, 0);
        if (i % 5 == 0)
            s.position[1] = HUGE_VALF;
        add(s);
    }
    params(3, 15);
    map_->build(kIrradianceBuildAll);
    EXPECT_LE(impl().tree().depth, 64);
}

// Samples whose position is NaN or infinite on some axis have no distance to anything: they find
// no neighbours (their radius stays) and are found by none (the others get the radii they would
// get without them).
TEST_F(Build, NonFinitePositionsTakeNoPartInTheNeighbourPasses) {
    const float nan = std::nanf("");
    const float inf = HUGE_VALF;
    const float odd[][3] = {{nan, nan, nan}, {nan, 0, 0}, {0, 0, nan},     {inf, 0, 0},
                            {-inf, 1, 1},    {0, inf, 0}, {inf, inf, inf}, {1, 2, -inf}};
    const std::vector<IrradianceSample> finite = uniformSamples(500, 61);
    std::vector<IrradianceSample> mixed;
    std::vector<bool> isOdd;
    for (size_t i = 0; i < finite.size(); ++i) {
        mixed.push_back(finite[i]);
        isOdd.push_back(false);
        if (i % 3 == 0) {
            const float* p = odd[(i / 3) % 8];
            IrradianceSample s = sampleAt(p[0], p[1], p[2]);
            s.radius = 7.5f;
            mixed.push_back(s);
            isOdd.push_back(true);
        }
    }
    for (int mode : {2, 3}) {
        SCOPED_TRACE(mode);
        map_->clear();
        add(finite);
        params(mode, 15);
        map_->build(kIrradianceBuildAll);
        const std::vector<float> alone = radii();

        map_->clear();
        add(mixed);
        map_->build(kIrradianceBuildAll);
        EXPECT_LE(impl().tree().depth, 64);
        const std::vector<float> got = radii();
        ASSERT_EQ(got.size(), mixed.size());
        size_t next = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            if (isOdd[i]) {
                ASSERT_EQ(got[i], 7.5f) << i;
            } else {
                ASSERT_EQ(got[i], alone[next]) << i;
                ++next;
            }
        }
    }
}

// Non-finite positions keep the build log-linear: a map file of 32,000 samples at NaN, here
// with as many again at infinite positions beside finite ones, builds well within the test's
// time limit (in quadratic time a million such samples would take hours).
TEST_F(Build, AFileOfNonFinitePositionsBuildsInLogLinearTime) {
    qktest::TempDir dir;
    const std::string path = dir.file("nan.qnmap");
    const int n = 32000;
    std::string bytes;
    const uint32_t header[3] = {0xB0000, 3 * n, 0};
    bytes.append(reinterpret_cast<const char*>(header), sizeof header);
    std::mt19937 rng(71);
    std::uniform_real_distribution<float> u(-10.0f, 10.0f);
    for (int i = 0; i < 3 * n; ++i) {
        IrradianceSample s = i < n       ? sampleAt(std::nanf(""), std::nanf(""), std::nanf(""))
                             : i < 2 * n ? sampleAt(u(rng), HUGE_VALF, u(rng))
                                         : sampleAt(u(rng), u(rng), u(rng));
        s.radius = 2.0f;
        bytes += irrtest::bytesOf(s);
    }
    qktest::writeFile(path, bytes);
    for (int mode : {2, 3}) {
        SCOPED_TRACE(mode);
        params(mode, 15);
        ASSERT_EQ(map_->load(path.c_str(), 1, 0.0f), 0);
        EXPECT_LE(impl().tree().depth, 64);
        const std::vector<float> got = radii();
        for (int i = 0; i < 2 * n; ++i)
            ASSERT_EQ(got[static_cast<size_t>(i)], 2.0f) << i;
        for (int i = 2 * n; i < 3 * n; ++i)
            ASSERT_NE(got[static_cast<size_t>(i)], 2.0f) << i;
    }
}

// The passes run on all cores; every radius comes out bit for bit as on one thread, in both
// modes, with groups and levels, on spread, planar, clustered and coincident positions.
TEST_F(Build, RadiiAreTheSameOnOneThreadAndOnMany) {
    std::vector<IrradianceSample> clustered = withDuplicates(40, 60, 81);
    const struct {
        const char* what;
        std::vector<IrradianceSample> samples;
        bool groups;
    } cases[] = {
        {"uniform", uniformSamples(6000, 82), false},
        {"uniform, groups", uniformSamples(6000, 83), true},
        {"planar", uniformSamples(6000, 84, true), false},
        {"clustered", clustered, false},
        {"coincident", std::vector<IrradianceSample>(3000, sampleAt(1, 2, 3)), false},
    };
    for (const auto& c : cases) {
        for (int mode : {2, 3}) {
            SCOPED_TRACE(::testing::Message() << c.what << ", mode " << mode);
            std::vector<std::vector<IrradianceSample>> results;
            for (unsigned threads : {1u, 8u, 3u}) {
                map_->clear();
                add(c.samples);
                params(mode, 15, c.groups);
                impl().setBuildThreads(threads);
                map_->build(kIrradianceBuildAll);
                results.push_back(irrtest::allSamples(*map_));
            }
            for (size_t r = 1; r < results.size(); ++r) {
                ASSERT_EQ(results[r].size(), results[0].size());
                for (size_t i = 0; i < results[0].size(); ++i)
                    ASSERT_TRUE(irrtest::sameBytes(results[r][i], results[0][i])) << i;
            }
        }
    }
}

// A built tree with its pointers replaced by places: nodes by their depth-first index, samples
// by their index in the store, so trees of separate builds compare byte for byte.
struct FlatNode {
    float box[6];
    uint32_t axisFlags;
    float split;
    float invRadiusBound;
    int64_t child[2];
};

std::vector<FlatNode> flatTree(DefaultIrradianceMap& map) {
    std::unordered_map<const void*, int64_t> sampleIndex;
    sampleIndex.reserve(static_cast<size_t>(map.samples().count()));
    for (auto* b = map.samples().firstBlock(); b; b = b->nextBlock()) {
        for (int i = 0; i < b->used; ++i)
            sampleIndex.emplace(b->items() + i, static_cast<int64_t>(sampleIndex.size()));
    }
    std::vector<FlatNode> flat;
    const LookupTree& t = map.tree();
    if (!t.root || t.rootIsSample)
        return flat;
    std::unordered_map<const void*, int64_t> nodeIndex;
    nodeIndex.reserve(sampleIndex.size());
    std::vector<const LookupTreeNode*> stack{static_cast<const LookupTreeNode*>(t.root)};
    std::vector<std::pair<size_t, int>> links; // (flat node, side) to resolve
    std::vector<const void*> linkTarget;
    while (!stack.empty()) {
        const LookupTreeNode* n = stack.back();
        stack.pop_back();
        nodeIndex.emplace(n, static_cast<int64_t>(flat.size()));
        FlatNode f{};
        for (int a = 0; a < 3; ++a) {
            f.box[a] = n->boxMin[a];
            f.box[3 + a] = n->boxMax[a];
        }
        f.axisFlags = n->axisFlags;
        f.split = n->split;
        f.invRadiusBound = n->invRadiusBound;
        const bool isSample[2] = {n->leftIsSample(), n->rightIsSample()};
        void* const child[2] = {n->left, n->right};
        for (int side = 0; side < 2; ++side) {
            if (isSample[side])
                f.child[side] = -1 - sampleIndex.at(child[side]);
            links.emplace_back(flat.size(), side);
            linkTarget.push_back(child[side]);
        }
        flat.push_back(f);
        for (int side = 1; side >= 0; --side) {
            if (!isSample[side])
                stack.push_back(static_cast<const LookupTreeNode*>(child[side]));
        }
    }
    for (size_t i = 0; i < links.size(); ++i) {
        auto found = nodeIndex.find(linkTarget[i]);
        if (found != nodeIndex.end())
            flat[links[i].first].child[links[i].second] = found->second;
    }
    return flat;
}

bool sameFlatTree(const std::vector<FlatNode>& a, const std::vector<FlatNode>& b) {
    return a.size() == b.size() &&
           (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(FlatNode)) == 0);
}

std::vector<IrradianceSample> clusteredSamples(int n, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<float> u(-100.0f, 100.0f);
    std::normal_distribution<float> g(0.0f, 0.5f);
    std::vector<IrradianceSample> centres;
    for (int c = 0; c < 64; ++c)
        centres.push_back(sampleAt(u(rng), u(rng), u(rng)));
    std::vector<IrradianceSample> v;
    for (int i = 0; i < n; ++i) {
        IrradianceSample s = centres[rng() % 64];
        if (rng() % 8 != 0) { // some exactly on the centre
            for (float& p : s.position)
                p += g(rng);
        }
        s.level = static_cast<int>(rng() % 3);
        v.push_back(s);
    }
    return v;
}

// The trees are built on all cores, the longest lists split with every thread at once: every
// tree, its nodes in their places and the radii come out as on one thread, for lists long
// enough that the threaded splits are taken, in both modes (and so all three kinds of tree).
TEST_F(Build, TreesAreTheSameOnOneThreadAndOnMany) {
    const int n = 80000;
    std::vector<IrradianceSample> withInfinities = uniformSamples(n, 91);
    for (size_t i = 0; i < withInfinities.size(); i += 7)
        withInfinities[i].position[i % 3] = i % 2 ? HUGE_VALF : -HUGE_VALF;
    std::vector<IrradianceSample> largeSpheres = uniformSamples(n, 92);
    for (size_t i = 0; i < largeSpheres.size(); i += 1000)
        largeSpheres[i].radius = HUGE_VALF;
    const struct {
        const char* what;
        std::vector<IrradianceSample> samples;
    } cases[] = {
        {"uniform", uniformSamples(n, 93)},
        {"planar", uniformSamples(n, 94, true)},
        {"clustered", clusteredSamples(n, 95)},
        {"coincident", std::vector<IrradianceSample>(n, sampleAt(1, 2, 3))},
        {"one step apart", oneStepApart(n, 96)},
        {"infinite positions", withInfinities},
        {"infinite radii", largeSpheres},
    };
    for (const auto& c : cases) {
        for (int mode : {2, 3}) {
            SCOPED_TRACE(::testing::Message() << c.what << ", mode " << mode);
            std::vector<std::vector<FlatNode>> positionTrees, finalTrees;
            std::vector<std::vector<IrradianceSample>> results;
            for (unsigned threads : {1u, 8u}) {
                map_->clear();
                add(c.samples);
                params(mode, 4);
                impl().setBuildThreads(threads);
                map_->build(0);
                positionTrees.push_back(flatTree(impl()));
                map_->build(kIrradianceBuildAll);
                finalTrees.push_back(flatTree(impl()));
                results.push_back(irrtest::allSamples(*map_));
            }
            ASSERT_EQ(positionTrees[0].size(), static_cast<size_t>(n - 1));
            for (size_t r = 1; r < results.size(); ++r) {
                EXPECT_TRUE(sameFlatTree(positionTrees[r], positionTrees[0])) << r;
                EXPECT_TRUE(sameFlatTree(finalTrees[r], finalTrees[0])) << r;
                ASSERT_EQ(results[r].size(), results[0].size());
                for (size_t i = 0; i < results[0].size(); ++i)
                    ASSERT_TRUE(irrtest::sameBytes(results[r][i], results[0][i])) << i;
            }
        }
    }
}

} // namespace
