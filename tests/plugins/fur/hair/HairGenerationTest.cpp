// Hair generation: root placement, straight and bent hairs, cross-section frames, the drop
// rules (values that are not numbers drop a hair everywhere but at the density test) and the
// independence of hairs from each other and from the order and thread they are made in.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "common/ThreadTeam.h"
#include "tests/plugins/fur/HairTestDoubles.h"

namespace {

using furtest::FixedGenerator;
using furtest::ScriptedMapper;
using furtest::TestFace;
using QUtils::Vector;

// Feeds not-a-number values to the drop rules.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// The result of generateHair and its per-knot arrays.
struct Hair {
    int ok = 0;
    std::vector<Vector> knots, frameA, frameB;
};

// Sizes all three arrays to the generator's knot count before the call. With frames false, both
// frame pointers are null, so frameA and frameB stay zero vectors.
Hair grow(FixedGenerator& gen, int face, int hair, const TestFace& f = TestFace(),
          bool frames = true) {
    Hair h;
    size_t n = size_t(gen.getNumKnots());
    h.knots.assign(n, Vector());
    h.frameA.assign(n, Vector());
    h.frameB.assign(n, Vector());
    h.ok = gen.generateHair(face, hair, f.v, f.n, h.knots.data(),
                            frames ? h.frameA.data() : nullptr, frames ? h.frameB.data() : nullptr);
    return h;
}

// Compares raw bytes, which is stricter than ==: for example, 0.0f and -0.0f differ here.
bool sameBits(const std::vector<Vector>& a, const std::vector<Vector>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Vector)) == 0;
}

TEST(HairRoot, KnownAnswer) {
    Vector b = QUtils::hairRootBarycentric(0, 0);
    EXPECT_NEAR(b.x, 0.995214224, 2e-7);
    EXPECT_NEAR(b.y, 0.000993676134, 2e-7);
    EXPECT_NEAR(b.z, 0.00379212038, 2e-7);
}

// This makes 20 faces by 200 hairs, 4000 roots. Each root's weights must be non-negative and sum
// to 1. Only one weight can exceed 0.5, so each root counts toward at most one corner. A uniform
// spread gives a quarter of 4000, 1000, near each corner.
TEST(HairRoot, WeightsLieOnTheTriangleAndSpreadOverIt) {
    int corner[3] = {0, 0, 0};
    for (int face = 0; face < 20; ++face) {
        for (int hair = 0; hair < 200; ++hair) {
            Vector b = QUtils::hairRootBarycentric(face, hair);
            ASSERT_TRUE(b.x >= 0.0f && b.y >= 0.0f && b.z >= 0.0f) << face << " " << hair;
            ASSERT_NEAR(b.x + b.y + b.z, 1.0f, 1e-6f);
            if (b.x > 0.5f)
                ++corner[0];
            else if (b.y > 0.5f)
                ++corner[1];
            else if (b.z > 0.5f)
                ++corner[2];
        }
    }
    // A quarter of a uniform distribution lies beyond the midpoint towards each corner.
    for (int c : corner)
        EXPECT_NEAR(c, 1000, 150);
}

TEST(HairRoot, SeedsWrapAroundInThirtyTwoBits) {
    EXPECT_EQ(QUtils::hairRootSeed(0, 30000), int32_t(-1832177296));
    EXPECT_EQ(QUtils::hairStreamSeed(7, 100), int32_t(-99609685));
    // A seed made from face -1 and hair 0 gives exactly -1.
    EXPECT_EQ(QUtils::hairRootSeed(-1, 0), -1);
    Vector b = QUtils::hairRootBarycentric(0, 30000);
    EXPECT_TRUE(b.x >= 0.0f && b.y >= 0.0f && b.z >= 0.0f);
    EXPECT_NEAR(b.x + b.y + b.z, 1.0f, 1e-6f);

    ScriptedMapper mapper;
    FixedGenerator gen(mapper);
    EXPECT_EQ(grow(gen, 0, 30000).ok, 1) << "a wrapped seed gives a valid hair";
}

// makeStraight sets bend to 0, and gravity acts only through the bend step, so the hair is a
// straight line.
TEST(HairGeneration, StraightHairRunsAlongTheNormal) {
    ScriptedMapper mapper;
    FixedGenerator gen(mapper);
    gen.makeStraight();
    TestFace f;
    // Unnormalised, tilted normals: the hair follows their normalised interpolation.
    for (Vector& n : f.n)
        n = Vector(0.0f, 3.0f, 4.0f);
    for (int hair = 0; hair < 20; ++hair) {
        Hair h = grow(gen, 3, hair, f);
        ASSERT_EQ(h.ok, 1);
        Vector b = QUtils::hairRootBarycentric(3, hair);
        Vector root = b.x * f.v[0] + b.y * f.v[1] + b.z * f.v[2];
        for (int i = 0; i < 8; ++i) {
            // Eight knots give seven equal steps over the full length of 15, so knot i lies 15 × i
            // / 7 from the root.
            Vector want = root + Vector(0.0f, 0.6f, 0.8f) * (15.0f * float(i) / 7.0f);
            EXPECT_NEAR(h.knots[size_t(i)].x, want.x, 1e-4f);
            EXPECT_NEAR(h.knots[size_t(i)].y, want.y, 1e-4f);
            EXPECT_NEAR(h.knots[size_t(i)].z, want.z, 1e-4f);
        }
    }
}

TEST(HairGeneration, TwoKnotsMakeOneSegmentAlongTheFirstStep) {
    ScriptedMapper mapper;
    FixedGenerator gen(mapper);
    gen.numKnots = 2;
    gen.lengthVar = gen.directionVar = gen.gravityVar = 0.0f;
    gen.bend = 0.5f;
    TestFace f;
    Hair h = grow(gen, 0, 1, f);
    ASSERT_EQ(h.ok, 1);
    // Direction var 0: D0 = Db = N; the step is bend * ((Db - N) + G) with G = gravity / 1.
    Vector d = Vector(0.0f, 0.0f, 1.0f) + 0.5f * Vector(0.0f, 0.0f, -3.0f);
    d = d / QUtils::length(d);
    Vector seg = h.knots[1] - h.knots[0];
    EXPECT_NEAR(QUtils::length(seg), 15.0f, 1e-4f);
    EXPECT_NEAR(seg.z / 15.0f, d.z, 1e-6f);
}

TEST(HairGeneration, SegmentsShareTheLengthAndTheTipCoordinate) {
    ScriptedMapper mapper;
    FixedGenerator gen(mapper);
    for (int hair = 0; hair < 30; ++hair) {
        Hair h = grow(gen, 2, hair);
        // Hairs dropped under the default settings are skipped.
        if (!h.ok)
            continue;
        float first = QUtils::length(h.knots[1] - h.knots[0]);
        for (size_t i = 1; i + 1 < h.knots.size(); ++i)
            EXPECT_NEAR(QUtils::length(h.knots[i + 1] - h.knots[i]), first, 1e-4f);
        // Length variation 0.2: between 80 % and 100 % of 15 over 7 segments.
        EXPECT_GE(first * 7.0f, 12.0f - 1e-3f);
        EXPECT_LE(first * 7.0f, 15.0f + 1e-3f);
    }
    // The coordinate is (knot + fraction) / knot count. For example, (6 + 1) / 8 = 0.875, and (2 +
    // 0.5) / 8 = 0.3125.
    EXPECT_FLOAT_EQ(QUtils::hairCoordinate(6, 1.0f, 8), 0.875f);
    EXPECT_FLOAT_EQ(QUtils::hairCoordinate(0, 0.0f, 8), 0.0f);
    EXPECT_FLOAT_EQ(QUtils::hairCoordinate(2, 0.5f, 8), 2.5f / 8.0f);
}

TEST(HairGeneration, FramesAreOrthogonalOfTheRadiusAndUntwisted) {
    ScriptedMapper mapper;
    FixedGenerator gen(mapper);
    // Without thickness variation, every frame vector has the full thickness of 0.2 as its length.
    gen.thicknessVar = 0.0f;
    for (int hair = 0; hair < 30; ++hair) {
        Hair h = grow(gen, 1, hair);
        if (!h.ok)
            continue;
        for (size_t k = 0; k < h.knots.size(); ++k) {
            // The tangent is a central difference inside the hair and a one-sided difference at
            // the first and last knots.
            size_t a = k == 0 ? 0 : k - 1;
            size_t b = k + 1 == h.knots.size() ? k : k + 1;
            Vector t = QUtils::normalize(h.knots[b] - h.knots[a]);
            const Vector& fa = h.frameA[k];
            const Vector& fb = h.frameB[k];
            EXPECT_NEAR(QUtils::length(fa), 0.2f, 1e-5f);
            EXPECT_NEAR(QUtils::length(fb), 0.2f, 1e-5f);
            EXPECT_NEAR(QUtils::dot(fa, fb), 0.0f, 1e-5f);
            EXPECT_NEAR(QUtils::dot(fa, t), 0.0f, 1e-5f);
            EXPECT_NEAR(QUtils::dot(fb, t), 0.0f, 1e-5f);
        }
    }

    // Straight hair: the frame does not turn at all from knot to knot.
    gen.makeStraight();
    Hair h = grow(gen, 1, 4);
    ASSERT_EQ(h.ok, 1);
    for (size_t k = 1; k < h.knots.size(); ++k) {
        EXPECT_NEAR(QUtils::length(h.frameA[k] - h.frameA[0]), 0.0f, 1e-5f) << k;
        EXPECT_NEAR(QUtils::length(h.frameB[k] - h.frameB[0]), 0.0f, 1e-5f) << k;
    }
}

TEST(HairGeneration, FramesNeedBothArrays) {
    ScriptedMapper mapper;
    FixedGenerator gen(mapper);
    TestFace f;
    Hair with = grow(gen, 5, 2, f, true);
    ASSERT_EQ(with.ok, 1);

    std::vector<Vector> knots(8), frame(8, Vector(7.0f, 7.0f, 7.0f));
    // With only the first frame array given, the hair is still made, but the array keeps its 7s.
    // The knots are bit for bit those made with both arrays.
    EXPECT_EQ(gen.generateHair(5, 2, f.v, f.n, knots.data(), frame.data(), nullptr), 1);
    for (const Vector& v : frame)
        EXPECT_EQ(v, Vector(7.0f, 7.0f, 7.0f)) << "one frame array alone is not written";
    EXPECT_TRUE(sameBits(knots, with.knots)) << "the frame changes nothing of the knots";
    EXPECT_EQ(gen.generateHair(5, 2, f.v, f.n, knots.data(), nullptr, frame.data()), 1);
    EXPECT_EQ(frame[0], Vector(7.0f, 7.0f, 7.0f));
}

TEST(HairGeneration, TooFewKnotsMakeNoHair) {
    ScriptedMapper mapper;
    FixedGenerator gen(mapper);
    // Fewer than two knots make no hair, and even the single knot passed is left untouched.
    for (int n : {1, 0, -3}) {
        gen.numKnots = n;
        Vector knot(9.0f, 9.0f, 9.0f);
        TestFace f;
        EXPECT_EQ(gen.generateHair(0, 0, f.v, f.n, &knot, nullptr, nullptr), 0) << n;
        EXPECT_EQ(knot, Vector(9.0f, 9.0f, 9.0f)) << "nothing written for " << n;
    }
    struct {
        int in, out;
    } clamps[] = {{-5, 2}, {0, 2}, {1, 2}, {2, 2}, {8, 8}, {100, 100}, {101, 100}, {1 << 30, 100}};
    for (auto c : clamps)
        EXPECT_EQ(QUtils::clampNumKnots(c.in), c.out) << c.in;
}

// What a test changes to make hair 3 of face 0 (or every hair) fail a test.
struct DropCase {
    // Names the case for the trace.
    const char* what;
    // Changes the generator, the mapper or the face before the hairs are grown.
    std::function<void(FixedGenerator&, ScriptedMapper&, TestFace&)> set;
    // True if all 40 hairs must be dropped, false if all 40 must be kept.
    bool dropped;
};

TEST(HairGeneration, DropRules) {
    const DropCase cases[] = {
        {"density 0", [](auto&, auto& m, auto&) { m.density = [](int, auto&) { return 0.0f; }; },
         true},
        {"density not a number keeps the hair",
         [](auto&, auto& m, auto&) { m.density = [](int, auto&) { return kNaN; }; }, false},
        {"zero initial direction",
         [](auto&, auto& m, auto&) {
             m.initialDirection = [](int, auto&, auto&) { return Vector(); };
         },
         true},
        {"initial direction not a number",
         [](auto&, auto& m, auto&) {
             m.initialDirection = [](int, auto&, auto&) { return Vector(kNaN, 0.0f, 1.0f); };
         },
         true},
        {"zero interpolated normal",
         [](auto&, auto&, auto& f) {
             for (Vector& n : f.n)
                 n = Vector();
         },
         true},
        {"bend direction not a number",
         [](auto&, auto& m, auto&) {
             m.direction = [](int, auto&, auto&) { return Vector(0.0f, kNaN, 1.0f); };
         },
         true},
        {"coincident vertices", [](auto&, auto&, auto& f) { f.v[1] = f.v[0]; }, true},
        {"collinear vertices", [](auto&, auto&, auto& f) { f.v[2] = Vector(20.0f, 0.0f, 0.0f); },
         true},
        {"length map 0", [](auto&, auto& m, auto&) { m.length = [](int, auto&) { return 0.0f; }; },
         true},
        {"length not a number", [](auto& g, auto&, auto&) { g.length = kNaN; }, true},
        {"thickness map 0",
         [](auto&, auto& m, auto&) { m.thickness = [](int, auto&) { return 0.0f; }; }, true},
        {"thickness not a number",
         [](auto&, auto& m, auto&) { m.thickness = [](int, auto&) { return kNaN; }; }, true},
        {"gravity not a number",
         [](auto&, auto& m, auto&) { m.gravity = [](int, auto&) { return kNaN; }; }, true},
        {"bend not a number",
         [](auto&, auto& m, auto&) { m.bend = [](int, auto&) { return kNaN; }; }, true},
        {"direction step cancels the direction",
         [](auto& g, auto&, auto&) {
             // With the hair straight, bend 1 and gravity -1 over one segment, the step is (0, 0,
             // -1), which exactly cancels the normal (0, 0, 1). The direction is then zero and the
             // hair is dropped.
             g.makeStraight();
             g.bend = 1.0f;
             g.gravity = -1.0f;
             g.numKnots = 2;
         },
         true},
        {"density 1", [](auto&, auto& m, auto&) { m.density = [](int, auto&) { return 1.0f; }; },
         false},
    };
    for (const DropCase& c : cases) {
        SCOPED_TRACE(c.what);
        int kept = 0;
        for (int hair = 0; hair < 40; ++hair) {
            // Fresh mapper, generator and face for each hair, so no case's changes carry over.
            ScriptedMapper mapper;
            FixedGenerator gen(mapper);
            TestFace f;
            c.set(gen, mapper, f);
            kept += grow(gen, 0, hair, f).ok;
        }
        EXPECT_EQ(kept, c.dropped ? 0 : 40);
    }
}

TEST(HairGeneration, DensityKeepsTheDrawOrderOfTheHairsItKeeps) {
    ScriptedMapper plain, half;
    half.density = [](int, const Vector&) { return 0.5f; };
    FixedGenerator a(plain), b(half);
    int dropped = 0;
    for (int hair = 0; hair < 200; ++hair) {
        // Each hair kept at density 0.5 must match the plain generator's hair bit for bit. About
        // half of the 200 hairs, plus or minus 25, are dropped.
        Hair ha = grow(a, 4, hair);
        Hair hb = grow(b, 4, hair);
        ASSERT_EQ(ha.ok, 1);
        if (!hb.ok) {
            ++dropped;
            continue;
        }
        EXPECT_TRUE(sameBits(ha.knots, hb.knots) && sameBits(ha.frameA, hb.frameA)) << hair;
    }
    EXPECT_NEAR(dropped, 100, 25);
}

TEST(HairGeneration, DroppingOneHairChangesNoOther) {
    ScriptedMapper plain, dropping;
    const Vector third = QUtils::hairRootBarycentric(6, 3);
    // Only the root whose weights equal hair 3's gets density 0. Every other hair must come out
    // exactly as without the map.
    dropping.density = [third](int, const Vector& b) { return b == third ? 0.0f : 1.0f; };
    FixedGenerator a(plain), b(dropping);
    for (int hair = 0; hair < 10; ++hair) {
        Hair ha = grow(a, 6, hair);
        Hair hb = grow(b, 6, hair);
        if (hair == 3) {
            EXPECT_EQ(hb.ok, 0);
            continue;
        }
        EXPECT_EQ(ha.ok, hb.ok);
        EXPECT_TRUE(sameBits(ha.knots, hb.knots) && sameBits(ha.frameB, hb.frameB)) << hair;
    }
}

TEST(HairGeneration, SameBitsInAnyOrderAndThread) {
    constexpr int kFaces = 8, kHairs = 32;
    // Grows all 8 × 32 hairs in forward or reverse order into fixed slots, so the results line up
    // index for index.
    auto all = [](bool reverse) {
        ScriptedMapper mapper;
        FixedGenerator gen(mapper);
        std::vector<Hair> out(kFaces * kHairs);
        for (int i = 0; i < kFaces * kHairs; ++i) {
            int k = reverse ? kFaces * kHairs - 1 - i : i;
            out[size_t(k)] = grow(gen, k / kHairs, k % kHairs);
        }
        return out;
    };
    std::vector<Hair> forward = all(false);
    std::vector<Hair> backward = all(true);
    std::vector<Hair> threaded(kFaces * kHairs);
    // Hairs one at a time on four threads, each with a generator of its own.
    struct Grower {
        ScriptedMapper mapper;
        FixedGenerator gen{mapper};
    };
    ThreadTeam(4).parallelFor(threaded.size(), 1, [&] {
        // Each callable made by the outer lambda owns a Grower. Threads therefore never share a
        // generator or mapper, and every slot k is written by one call only.
        return [&, own = std::make_unique<Grower>()](size_t k, size_t) {
            threaded[k] = grow(own->gen, int(k) / kHairs, int(k) % kHairs);
        };
    });
    int made = 0;
    for (size_t k = 0; k < forward.size(); ++k) {
        made += forward[k].ok;
        for (const std::vector<Hair>* other : {&backward, &threaded}) {
            ASSERT_EQ((*other)[k].ok, forward[k].ok) << k;
            EXPECT_TRUE(sameBits((*other)[k].knots, forward[k].knots)) << k;
            EXPECT_TRUE(sameBits((*other)[k].frameA, forward[k].frameA)) << k;
        }
    }
    // Under the defaults, all 256 hairs are made, so the comparisons cover every slot.
    EXPECT_EQ(made, kFaces * kHairs);
}

} // namespace

// The bits of many hairs (knots and frames, bent, varied, pulled down), folded into one number:
// a faster generation must make exactly these hairs. The value holds for the platform's sine.
TEST(HairGeneration, KnownBitsOfManyHairs) {
    ScriptedMapper mapper;
    FixedGenerator gen(mapper);
    // The same FNV-1a starting value and per-byte step as foldBytes, written inline. Every byte of
    // the knots and both frames of all 1024 hairs is folded.
    uint64_t fold = 1469598103934665603ull;
    int made = 0;
    for (int face = 0; face < 16; ++face) {
        for (int hair = 0; hair < 64; ++hair) {
            Hair h = grow(gen, face, hair);
            made += h.ok;
            for (const std::vector<Vector>* part : {&h.knots, &h.frameA, &h.frameB}) {
                const auto* bytes = reinterpret_cast<const unsigned char*>(part->data());
                for (size_t i = 0; i < part->size() * sizeof(Vector); ++i)
                    fold = (fold ^ bytes[i]) * 1099511628211ull;
            }
        }
    }
    // All 16 × 64 hairs must exist, and the fold must match exactly.
    EXPECT_EQ(made, 16 * 64);
    EXPECT_EQ(fold, 2159770119316280358ull);
}

namespace {

// Folds bytes into a running FNV-1a value.
void foldBytes(uint64_t& fold, const void* data, size_t size) {
    // XORs each byte in, then multiplies by the 64-bit FNV prime, wrapping modulo 2^64.
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        fold = (fold ^ bytes[i]) * 1099511628211ull;
}

// One setting of parameters, maps and face over which many hairs are folded.
struct BitsCase {
    const char* what;
    // Changes the generator, the mapper or the face before any hair is made.
    std::function<void(FixedGenerator&, ScriptedMapper&, TestFace&)> set;
    // Whether frame arrays are passed, which also decides whether frames are folded.
    bool frames;
    // The expected fold of the ok flags and of the made hairs' arrays.
    uint64_t fold;
    // How many of the 8 × 64 hairs are expected to be made. 512 means none is dropped.
    int made;
};

// Settings that reach every path of the generation (maps on and off, frames or none, few and
// many knots, hairs dropped at each test), with the bits they make.
std::vector<BitsCase> manySettings() {
    // These settings are shared by the known-bits test, the batch test and the two-time test, so
    // each setting is checked against all three.
    return {
        {"defaults", [](auto&, auto&, auto&) {}, true, 3449613250732963778ull, 512},
        {"defaults without frames", [](auto&, auto&, auto&) {}, false, 1946215488439975610ull, 512},
        {"two knots", [](auto& g, auto&, auto&) { g.numKnots = 2; }, true, 4780669637853796519ull,
         512},
        {"many knots, strong pull",
         [](auto& g, auto&, auto&) {
             g.numKnots = 23;
             g.gravity = -40.0f;
             g.bend = 2.5f;
             g.gravityVar = g.lengthVar = 0.9f;
         },
         true, 17722980182210327588ull, 512},
        {"straight", [](auto& g, auto&, auto&) { g.makeStraight(); }, true, 12138879751809588931ull,
         512},
        {"tilted face, unnormalised normals",
         [](auto& g, auto&, auto& f) {
             f.v[0] = Vector(1.0f, -2.0f, 0.5f);
             f.v[1] = Vector(7.0f, 1.0f, -3.0f);
             f.v[2] = Vector(-2.0f, 6.0f, 2.0f);
             f.n[0] = Vector(0.3f, -0.2f, 2.0f);
             f.n[1] = Vector(-1.0f, 0.5f, 0.7f);
             f.n[2] = Vector(0.1f, 3.0f, 0.2f);
             g.directionVar = 1.5f;
             g.thicknessVar = 0.7f;
         },
         true, 3959244122966488215ull, 512},
        {"maps",
         [](auto&, auto& m, auto&) {
             m.density = [](int, const Vector& b) { return 0.3f + b.x; };
             m.length = [](int, const Vector& b) { return 0.5f + b.y; };
             m.bend = [](int, const Vector& b) { return 2.0f * b.z; };
             m.gravity = [](int, const Vector& b) { return b.x - b.y; };
             m.thickness = [](int, const Vector& b) { return 0.2f + b.z; };
             m.direction = [](int, const Vector& b, const Vector& n) {
                 return n + Vector(b.y, -b.x, 0.0f);
             };
             m.initialDirection = [](int, const Vector& b, const Vector& n) {
                 return n * b.z + Vector(0.5f, b.x, 0.0f);
             };
         },
         true, 12689301454853986539ull, 319},
        {"maps that drop at every test",
         [](auto& g, auto& m, auto&) {
             g.numKnots = 5;
             m.density = [](int, const Vector& b) { return b.x < 0.1f ? 0.0f : 1.0f; };
             m.initialDirection = [](int, const Vector& b, const Vector& n) {
                 return b.y < 0.1f ? Vector() : n;
             };
             m.direction = [](int, const Vector& b, const Vector& n) {
                 return b.z < 0.1f ? Vector(kNaN, 0.0f, 0.0f) : n;
             };
             m.length = [](int, const Vector& b) { return b.x > 0.8f ? 0.0f : 1.0f; };
             m.thickness = [](int, const Vector& b) { return b.y > 0.8f ? 0.0f : 1.0f; };
             // A bend that turns some hairs straight back on themselves.
             m.bend = [](int, const Vector& b) { return b.z > 0.8f ? 1e6f : 1.0f; };
         },
         true, 16147105139340244355ull, 253},
        {"a step that cancels the direction of some hairs",
         [](auto& g, auto& m, auto&) {
             g.makeStraight();
             g.bend = 1.0f;
             g.gravity = -1.0f;
             g.numKnots = 2;
             m.gravity = [](int, const Vector& b) { return b.x < 0.5f ? 1.0f : 0.5f; };
         },
         true, 9655329264608964137ull, 120},
    };
}

} // namespace

// The bits of many hairs under settings that reach every path of the generation (maps on and
// off, frames or none, few and many knots, hairs dropped at each test), folded with which
// hairs exist: a faster generation must make exactly these hairs and drop exactly these.
TEST(HairGeneration, KnownBitsUnderManySettings) {
    const std::vector<BitsCase> cases = manySettings();
    for (const BitsCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScriptedMapper mapper;
        FixedGenerator gen(mapper);
        TestFace f;
        c.set(gen, mapper, f);
        uint64_t fold = 1469598103934665603ull;
        int made = 0;
        for (int face = 0; face < 8; ++face) {
            for (int hair = 0; hair < 64; ++hair) {
                // Face ids 0 to 8659 in steps of 1237, and hair indices starting at the face
                // number in steps of 3, spread the seeds. The ok flag is folded first, so which
                // hairs exist changes the result as well.
                Hair h = grow(gen, face * 1237, hair * 3 + face, f, c.frames);
                foldBytes(fold, &h.ok, sizeof h.ok);
                made += h.ok;
                // The arrays of a dropped hair are partly written and carry nothing.
                if (!h.ok)
                    continue;
                foldBytes(fold, h.knots.data(), h.knots.size() * sizeof(Vector));
                if (c.frames) {
                    foldBytes(fold, h.frameA.data(), h.frameA.size() * sizeof(Vector));
                    foldBytes(fold, h.frameB.data(), h.frameB.size() * sizeof(Vector));
                }
            }
        }
        EXPECT_EQ(made, c.made);
        EXPECT_EQ(fold, c.fold);
    }
}

namespace {

// Hairs first .. first + count - 1 through the batch routine (fast) or the generator's default
// batch, one generateHair a hair (slow), into arrays filled with a marker beforehand.
struct Batch {
    // The count the batch returned.
    int made = 0;
    std::vector<Vector> knots, frameA, frameB;
    // The first count flags plus the one after them.
    std::vector<char> exists;
};

// Fills the arrays beforehand, so any entry the batch leaves alone still equals it afterwards.
const Vector kMarker(-7.0f, 7.0f, -7.0f);

Batch growBatch(FixedGenerator& gen, HairMapper& mapper, bool fast, int face, int first, int count,
                const TestFace& f, bool frames) {
    Batch b;
    // One vector more than count × knots leaves a slot just past the batch to check. The max with
    // 0 keeps a knot count below zero from becoming a huge size.
    const size_t room = size_t(count) * size_t(std::max(gen.getNumKnots(), 0)) + 1;
    b.knots.assign(room, kMarker);
    b.frameA.assign(room, kMarker);
    b.frameB.assign(room, kMarker);
    // One flag more than asked for, which must stay as it is.
    bool exists[80];
    // Every flag starts true, so a flag the batch must leave alone is seen to stay true. The 80
    // flags hold the largest span, 79, plus one.
    std::fill(std::begin(exists), std::end(exists), true);
    Vector* fa = frames ? b.frameA.data() : nullptr;
    Vector* fb = frames ? b.frameB.data() : nullptr;
    // fast calls the batch routine directly. Otherwise the generator's own generateHairs makes the
    // hairs one call at a time.
    b.made = fast ? QUtils::generateHairs(gen, mapper, face, first, count, f.v, f.n, b.knots.data(),
                                          fa, fb, exists)
                  : gen.generateHairs(face, first, count, f.v, f.n, b.knots.data(), fa, fb, exists);
    b.exists.assign(exists, exists + count + 1);
    return b;
}

bool sameBits(const Vector* a, const std::vector<Vector>& b) {
    // Compares b.size() vectors starting at a, bit for bit.
    return std::memcmp(a, b.data(), b.size() * sizeof(Vector)) == 0;
}

} // namespace

// A batch makes exactly the hairs that one call a hair makes, under every setting above, for
// counts of none, one and more than a face's batch, starting anywhere; it writes nothing past
// its hairs, and with only one frame array neither is written. The generator's own batch (one
// call a hair) makes them too.
TEST(HairGeneration, BatchesMakeTheHairsOfOneAtATime) {
    struct Span {
        int face, first, count;
    } spans[] = {{0, 0, 0}, {3, 5, 1}, {1, 0, 2}, {2, 3, 7}, {1237, 40, 64}, {-9, 100000, 79}};
    for (const BitsCase& c : manySettings()) {
        SCOPED_TRACE(c.what);
        ScriptedMapper mapper;
        FixedGenerator gen(mapper);
        TestFace f;
        c.set(gen, mapper, f);
        // The knot count is read after the setting applies, and it sets the stride between the
        // batch's hairs.
        const size_t n = size_t(gen.getNumKnots());
        for (const Span& s : spans) {
            SCOPED_TRACE(s.first);
            for (bool fast : {true, false}) {
                Batch b = growBatch(gen, mapper, fast, s.face, s.first, s.count, f, c.frames);
                int made = 0;
                for (int j = 0; j < s.count; ++j) {
                    // Each hair of the batch is compared with the same hair grown alone, at offset
                    // j × knot count.
                    Hair h = grow(gen, s.face, s.first + j, f, c.frames);
                    made += h.ok;
                    ASSERT_EQ(b.exists[size_t(j)], h.ok != 0) << j;
                    if (!h.ok)
                        continue;
                    const size_t at = size_t(j) * n;
                    EXPECT_TRUE(sameBits(b.knots.data() + at, h.knots)) << j;
                    if (c.frames) {
                        EXPECT_TRUE(sameBits(b.frameA.data() + at, h.frameA)) << j;
                        EXPECT_TRUE(sameBits(b.frameB.data() + at, h.frameB)) << j;
                    }
                }
                EXPECT_EQ(b.made, made);
                // The flag, the knot and the frame entries just past the batch must keep their
                // starting values.
                EXPECT_EQ(b.exists.back(), 1) << "a flag past the batch";
                EXPECT_EQ(b.knots.back(), kMarker) << "a knot past the batch";
                EXPECT_EQ(b.frameA.back(), kMarker);
                EXPECT_EQ(b.frameB.back(), kMarker);
                if (!c.frames) {
                    EXPECT_EQ(b.frameA.front(), kMarker) << "frames asked for by none";
                }
            }
        }
    }
}

TEST(HairGeneration, BatchFrameArraysGoTogether) {
    ScriptedMapper mapper;
    FixedGenerator gen(mapper);
    TestFace f;
    // Three hairs of 8 knots fill 24 vectors. The first call puts the frame array in the first
    // slot, and the second puts it in the second slot.
    std::vector<Vector> knots(24), frame(24, kMarker), none(24);
    bool exists[3];
    ASSERT_EQ(QUtils::generateHairs(gen, mapper, 2, 0, 3, f.v, f.n, knots.data(), frame.data(),
                                    nullptr, exists),
              3);
    EXPECT_EQ(QUtils::generateHairs(gen, mapper, 2, 0, 3, f.v, f.n, none.data(), nullptr,
                                    frame.data(), exists),
              3);
    // Neither call writes the lone frame array. The knots of the two calls match bit for bit.
    for (const Vector& v : frame)
        EXPECT_EQ(v, kMarker);
    EXPECT_TRUE(sameBits(knots.data(), none));
}

TEST(HairGeneration, BatchesOfTooFewKnotsMakeNoHair) {
    ScriptedMapper mapper;
    FixedGenerator gen(mapper);
    TestFace f;
    for (int n : {1, 0, -3}) {
        gen.numKnots = n;
        Vector knot(9.0f, 9.0f, 9.0f);
        bool exists[4] = {true, true, true, true};
        EXPECT_EQ(
            QUtils::generateHairs(gen, mapper, 0, 0, 4, f.v, f.n, &knot, &knot, &knot, exists), 0);
        for (bool e : exists)
            EXPECT_FALSE(e) << n;
        EXPECT_EQ(knot, Vector(9.0f, 9.0f, 9.0f)) << "nothing written for " << n;
    }
}

TEST(HairGeneration, BatchSizesFillTheirRoom) {
    for (int n : {-1, 2, 4, 8, 23, 50, 51, 100, 1000}) {
        // The batch size is the largest number of hairs whose knots and two frames fit in
        // kHairBatchVectors, and at least one. For 8 knots that is 25: 3 × 25 × 8 = 600 fits,
        // while 3 × 26 × 8 = 624 does not.
        const int size = QUtils::hairBatchSize(n);
        // Counts outside the valid range are measured at their clamped knot count, so -1 counts as
        // 2 and 1000 as 100.
        const int knots = QUtils::clampNumKnots(n);
        EXPECT_GE(size, 1) << n;
        EXPECT_LE(3 * size * knots, QUtils::kHairBatchVectors) << n;
        EXPECT_GT(3 * (size + 1) * knots, QUtils::kHairBatchVectors) << n;
    }
    EXPECT_EQ(QUtils::hairBatchSize(8), 25);
}

// A moving face's hairs at two times make exactly the hairs of each time made one at a time,
// and exist where both do: under every setting above, with the face moved and turned at the
// second time, and folded flat there (no hair then).
TEST(HairGeneration, HairsAtTwoTimesAreThoseOfEachTime) {
    struct Span {
        int face, first, count;
    } spans[] = {{0, 0, 0}, {3, 5, 1}, {2, 3, 7}, {1237, 40, 64}};
    for (bool folded : {false, true}) {
        for (const BitsCase& c : manySettings()) {
            SCOPED_TRACE(c.what);
            ScriptedMapper mapper;
            FixedGenerator gen(mapper);
            TestFace f0;
            c.set(gen, mapper, f0);
            TestFace f1 = f0;
            // The second time turns the face by -90 degrees about Z, since (x, y) becomes (y, -x),
            // and moves it by (3, 0, 1). One normal is also tilted.
            for (Vector& v : f1.v)
                v = Vector(v.y + 3.0f, -v.x, v.z + 1.0f);
            f1.n[1] = f1.n[1] + Vector(0.5f, 0.0f, 0.0f);
            if (folded)
                f1.v[2] = (f1.v[0] + f1.v[1]) * 0.5f;
            const size_t n = size_t(std::max(gen.getNumKnots(), 0));
            for (const Span& s : spans) {
                for (bool fast : {true, false}) {
                    const size_t room = size_t(s.count) * n + 1;
                    std::vector<Vector> k0(room), a0(room), b0(room), k1(room), a1(room), b1(room);
                    // Without frames, each time is missing one of its two frame arrays: the first
                    // array at time 0 and the second at time 1. So neither time writes frames.
                    Vector* fa0 = c.frames ? a0.data() : nullptr;
                    Vector* fb1 = c.frames ? b1.data() : nullptr;
                    const QUtils::HairTime t0{f0.v, f0.n, k0.data(), fa0, b0.data()};
                    const QUtils::HairTime t1{f1.v, f1.n, k1.data(), a1.data(), fb1};
                    // 64 flags hold the largest span.
                    bool exists[64];
                    const int made =
                        fast
                            ? QUtils::generateHairsAtTwoTimes(gen, mapper, s.face, s.first, s.count,
                                                              t0, t1, exists)
                            : gen.generateHairsAtTwoTimes(s.face, s.first, s.count, t0, t1, exists);
                    int both = 0;
                    for (int j = 0; j < s.count; ++j) {
                        Hair h0 = grow(gen, s.face, s.first + j, f0, c.frames);
                        Hair h1 = grow(gen, s.face, s.first + j, f1, c.frames);
                        // A hair counts only when both times make it alone. Its knots and frames
                        // at each time must equal those single hairs bit for bit.
                        const bool want = h0.ok && h1.ok;
                        both += want;
                        ASSERT_EQ(exists[j], want) << s.first + j;
                        if (!want)
                            continue;
                        const size_t at = size_t(j) * n;
                        EXPECT_TRUE(sameBits(k0.data() + at, h0.knots)) << j;
                        EXPECT_TRUE(sameBits(k1.data() + at, h1.knots)) << j;
                        if (c.frames) {
                            EXPECT_TRUE(sameBits(a0.data() + at, h0.frameA)) << j;
                            EXPECT_TRUE(sameBits(b0.data() + at, h0.frameB)) << j;
                            EXPECT_TRUE(sameBits(a1.data() + at, h1.frameA)) << j;
                            EXPECT_TRUE(sameBits(b1.data() + at, h1.frameB)) << j;
                        }
                    }
                    EXPECT_EQ(made, both);
                    if (folded) {
                        EXPECT_EQ(made, 0);
                    }
                }
            }
        }
    }
}
