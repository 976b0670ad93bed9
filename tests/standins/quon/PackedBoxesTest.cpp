// Eight boxes packed into one cache line: the planes they unpack to hold every box within a
// step, boxes out of reach do not pack, and the eight-lane test gives the same lanes and
// entries bit for bit on any processor as the four-lane test of the unpacked planes.
#include "standins/quon/PackedBoxes.h"
#include "standins/quon/BoxLanes.h"
#include "standins/quon/Bvh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

namespace {

using QUtils::BoxLanes;
using QUtils::LaneRay;
using QUtils::PackedBoxes8;
using QUtils::RaySlab;
using QUtils::StaticBox;
using QUtils::Vector;

struct Planes {
    float lo[3][8] = {};
    float hi[3][8] = {};
};

// Boxes of the lanes in `lanes` around centres within `spread` of `at`, each up to `size` wide
// (some flat on an axis).
Planes randomBoxes(std::mt19937& rng, unsigned lanes, float at, float spread, float size) {
    std::uniform_real_distribution<float> u(-1.0f, 1.0f), w(0.0f, 1.0f);
    Planes p;
    for (int k = 0; k < 8; ++k)
        for (int a = 0; a < 3; ++a) {
            if (!(lanes & (1u << k)))
                continue;
            const float c = at + spread * u(rng);
            const float half = (k + a) % 5 == 0 ? 0.0f : size * w(rng);
            p.lo[a][k] = c - half;
            p.hi[a][k] = c + half;
        }
    return p;
}

bool sameBits(float a, float b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(PackedBoxesTest, UnpackedPlanesHoldEveryBoxWithinAStep) {
    struct Case {
        const char* name;
        unsigned lanes;
        float at, spread, size;
    };
    const Case cases[] = {
        {"all lanes, unit scene", 0xffu, 0.0f, 10.0f, 3.0f},
        {"one lane", 0x10u, 5.0f, 1.0f, 1.0f},
        {"thin boxes far from the origin", 0x5au, 1e6f, 1.0f, 1e-3f},
        {"tiny boxes near the origin", 0xffu, 0.0f, 1e-30f, 1e-31f},
        {"huge boxes", 0xc3u, -1e35f, 1e36f, 1e35f},
        {"flat boxes in one plane", 0x0fu, 2.0f, 0.0f, 0.0f},
    };
    std::mt19937 rng(11u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 200; ++round) {
            const Planes p = randomBoxes(rng, c.lanes, c.at, c.spread, c.size);
            PackedBoxes8 packed;
            ASSERT_TRUE(packed.pack(p.lo, p.hi, c.lanes));
            EXPECT_EQ(packed.valid, c.lanes);
            for (int a = 0; a < 3; ++a) {
                const double step = PackedBoxes8::step(packed.exponent[a]);
                for (int k = 0; k < 8; ++k) {
                    if (!(c.lanes & (1u << k)))
                        continue;
                    const float lo = packed.plane(a, packed.lo[a][k]);
                    const float hi = packed.plane(a, packed.hi[a][k]);
                    ASSERT_LE(lo, p.lo[a][k]) << "axis " << a << " lane " << k;
                    ASSERT_GE(hi, p.hi[a][k]) << "axis " << a << " lane " << k;
                    // Within a step, and a rounding of the base's sum.
                    const double slack = step + 1e-6 * std::fabs(double(packed.base[a]));
                    EXPECT_LE(double(p.lo[a][k]) - lo, slack) << "axis " << a << " lane " << k;
                    EXPECT_LE(hi - double(p.hi[a][k]), slack) << "axis " << a << " lane " << k;
                }
            }
        }
    }
}

TEST(PackedBoxesTest, BoxesOutOfReachDoNotPack) {
    const float inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        float lo, hi;
    };
    const Case cases[] = {
        {"infinite high plane", 0.0f, inf},
        {"infinite low plane", -inf, 0.0f},
        {"not a number", std::nanf(""), 1.0f},
        {"near the largest floats", -1.0f, 3e38f},
        {"inverted", 2.0f, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Planes p;
        p.lo[1][3] = c.lo;
        p.hi[1][3] = c.hi;
        PackedBoxes8 packed;
        EXPECT_FALSE(packed.pack(p.lo, p.hi, 0x09u));
    }
    // Lanes without a box take no part, whatever their planes hold.
    Planes p;
    p.lo[0][6] = -inf;
    PackedBoxes8 packed;
    EXPECT_TRUE(packed.pack(p.lo, p.hi, 0x01u));
}

// Rays from anywhere, some parallel to one or two axes, some starting inside the boxes, against
// packed boxes of every scale.
TEST(PackedBoxesTest, EightLaneTestAgreesBitForBitWithTheFourLaneTest) {
    std::mt19937 rng(5u);
    std::uniform_real_distribution<float> u(-12.0f, 12.0f);
    int met = 0;
    for (int round = 0; round < 20000; ++round) {
        const unsigned lanes = round % 9 == 0 ? 0xffu : unsigned(rng()) & 0xffu;
        const float scale = round % 3 == 0 ? 1e-3f : round % 3 == 1 ? 1.0f : 1e4f;
        Planes p = randomBoxes(rng, lanes, 0.0f, 10.0f * scale, 3.0f * scale);
        if (round % 13 == 4) {
            // Every box the same point: the steps are as fine as they go, and the lanes
            // without a box unpack to that point too.
            for (int a = 0; a < 3; ++a)
                for (int k = 0; k < 8; ++k)
                    p.lo[a][k] = p.hi[a][k] = 1.0f + float(a);
        }
        PackedBoxes8 packed;
        ASSERT_TRUE(packed.pack(p.lo, p.hi, lanes));
        Vector o(u(rng) * scale, u(rng) * scale, u(rng) * scale);
        Vector d(u(rng), u(rng), u(rng));
        if (lanes && round % 2 == 0) {
            // Towards a box: most such rays meet it, some graze it.
            int k = int(rng() % 8u);
            while (!(lanes & (1u << k)))
                k = (k + 1) % 8;
            const Vector centre(0.5f * (p.lo[0][k] + p.hi[0][k]), 0.5f * (p.lo[1][k] + p.hi[1][k]),
                                0.5f * (p.lo[2][k] + p.hi[2][k]));
            d = centre - o;
            if (round % 13 != 4)
                d = d + Vector(u(rng), u(rng), u(rng)) * (0.1f * scale);
        }
        if (round % 5 == 1)
            d.x = 0.0f;
        if (round % 7 == 2)
            d.y = 0.0f, d.z = 0.0f;
        if (round % 11 == 3)
            d.z = 1e-32f; // too small to invert: parallel as well
        const RaySlab slab(o, d);
        const double t0 = round % 2 ? 0.0 : 0.25 * scale, t1 = round % 4 == 3 ? 4.0 * scale : 1e18;

        // The same boxes, unpacked, in two sets of four lanes.
        BoxLanes halves[2];
        for (int k = 0; k < 8; ++k) {
            if (!(lanes & (1u << k)))
                continue;
            StaticBox b;
            for (int a = 0; a < 3; ++a) {
                QUtils::component(b.pmin, a) = packed.plane(a, packed.lo[a][k]);
                QUtils::component(b.pmax, a) = packed.plane(a, packed.hi[a][k]);
            }
            halves[k / 4].set(k % 4, b);
        }
        float four[8], wide[8], narrow[8];
        const unsigned fourMask = slab.lanes().hits(halves[0], t0, t1, four) |
                                  slab.lanes().hits(halves[1], t0, t1, four + 4) << 4;
        const unsigned wideMask = slab.lanes().hits8(packed, t0, t1, wide);
        const unsigned narrowMask = slab.lanes().hits8Narrow(packed, float(t0), float(t1), narrow);
        ASSERT_EQ(wideMask, fourMask & lanes) << "round " << round;
        ASSERT_EQ(narrowMask, wideMask) << "round " << round;
        for (int k = 0; k < 8; ++k) {
            if (!(lanes & (1u << k)))
                continue;
            ASSERT_TRUE(sameBits(wide[k], four[k])) << "round " << round << " lane " << k;
            ASSERT_TRUE(sameBits(narrow[k], four[k])) << "round " << round << " lane " << k;
        }
        met += __builtin_popcount(wideMask);
    }
    EXPECT_GT(met, 2000);
    RecordProperty("wide_tests", LaneRay::hasWideTests() ? 1 : 0);
}

} // namespace
