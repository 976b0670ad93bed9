// A few hairs grown by a reference written out from the hair-generation rules, step by step in
// double precision and without any of the routine's own code (its random stream, root placement
// or knot walk), against the routine's hairs to 1e-5. The known-bits tests pin the routine's
// output; this one says the output is the hair the rules describe.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "tests/plugins/fur/HairTestDoubles.h"

namespace {

using furtest::FixedGenerator;
using furtest::ScriptedMapper;
using QUtils::Vector;

// Plain double-precision vector kept apart from the routine's Vector, so the reference does all
// its arithmetic in double.
struct V3 {
    double x = 0, y = 0, z = 0;
};
V3 operator+(V3 a, V3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
V3 operator-(V3 a, V3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
V3 operator*(V3 a, double s) {
    return {a.x * s, a.y * s, a.z * s};
}
V3 cross(V3 a, V3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double norm(V3 a) {
    return std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
}
V3 of(const Vector& v) {
    return {v.x, v.y, v.z};
}

// The drand48 step with the sine of the shifted value folded back into the state.
class Stream {
public:
    // The seed is widened with its sign to 64 bits, so -5 starts as all ones but the low bits, and
    // one step is taken and thrown away before the first draw.
    explicit Stream(int32_t seed) : state_(static_cast<uint64_t>(static_cast<int64_t>(seed))) {
        step();
    }
    double draw() {
        step();
        // The top 30 of the 48 state bits over 2^30, so every draw lies in [0, 1): a state of 2^47
        // draws exactly 0.5.
        return static_cast<double>(state_ >> 18) / 1073741824.0; // 2^30
    }

private:
    // The multiply and add wrap modulo 2^64. The signed shift keeps the sign of t's top bit for
    // the sine argument. Bytes 1 to 4 of the sine's bits are added back in, and the sum is cut to
    // 48 bits.
    void step() {
        const uint64_t t = state_ * 0x5DEECE66DULL + 0xBULL;
        const double a = static_cast<double>(static_cast<int64_t>(t) >> 16);
        const double q = std::sin(a);
        uint64_t bits;
        std::memcpy(&bits, &q, 8);
        const uint64_t m = (bits >> 8) & 0xFFFFFFFFULL;
        state_ = (t + m) & ((uint64_t{1} << 48) - 1);
    }
    uint64_t state_;
};

// Keeps the low 32 bits of a 64-bit value as a signed int32, so seeds from large hair indices wrap
// the same way 32-bit integer arithmetic would.
int32_t wrap(int64_t v) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// The maps as constants (1 each: maps off), the directions the interpolated normal.
struct Maps {
    double length = 1, bend = 1, gravity = 1, density = 1, thickness = 1;
};

// Generator settings in double, later narrowed to float for the routine. `knots` must be at least
// 2: the loops divide by knots - 1 and read h.knots[1].
struct Params {
    int knots;
    double thickness, gravity, length, bend, lengthVar, directionVar, thicknessVar, gravityVar;
};

// ok stays false on every early return, while knots may already hold some points when the walk
// stops short.
struct RefHair {
    bool ok = false;
    V3 bary;
    std::vector<V3> knots, frameA, frameB;
};

RefHair referenceHair(const Params& p, const Maps& maps, int face, int hair, const V3 v[3],
                      const V3 nv[3]) {
    RefHair h;
    // The root position and the hair's shape come from two separate streams seeded from the same
    // face and hair with different multipliers.
    Stream root(wrap(int64_t(face) + int64_t(hair) * 82093));
    // u1 is rounded through float as the routine rounds it. With u1 = 0.5 and u2 = 0.25 the root
    // is z = 0.5, y = 0.25, x = 0.25; the three always sum to 1 before the float rounding.
    const double u1 = static_cast<float>(root.draw());
    const double u2 = root.draw();
    const double z = 1.0 - std::sqrt(u2), y = u1 * (1.0 - z), x = (1.0 - z) - y;
    h.bary = {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)};
    const double bx = h.bary.x, by = h.bary.y, bz = h.bary.z;

    Stream s(wrap(int64_t(face) + int64_t(hair) * 84903249));
    const V3 P = v[0] * bx + v[1] * by + v[2] * bz;
    const V3 N = nv[0] * bx + nv[1] * by + nv[2] * bz;
    // The first shape draw is the density test; with density 1 it never rejects, since draws stay
    // below 1.
    if (s.draw() >= maps.density)
        return h;
    V3 d0 = N;
    if (norm(d0) < 1e-8)
        return h;
    d0 = d0 * (1.0 / norm(d0));
    V3 db = N;
    // E1 runs along the first edge and E2 lies in the face plane at right angles to E1, giving the
    // two axes for direction jitter.
    const V3 e1 = v[1] - v[0], e2 = v[2] - v[0];
    const V3 E1 = e1 * (1.0 / norm(e1));
    const V3 c = cross(e2, e1);
    V3 E2 = cross(c, E1);
    E2 = E2 * (1.0 / norm(E2));
    const double r1 = s.draw(), r2 = s.draw();
    // db starts from the unnormalised normal, and each axis is offset by up to half of
    // directionVar either way.
    db = db + E1 * ((r1 - 0.5) * p.directionVar) + E2 * ((r2 - 0.5) * p.directionVar);
    if (norm(db) < 1e-8)
        return h;
    db = db * (1.0 / norm(db));
    const double r3 = s.draw();
    V3 G{0, 0, p.gravity};
    // The factor runs from 1 - gravityVar at r3 = 0 up to 1 as r3 approaches 1; the pull is then
    // spread evenly over the knots - 1 segments.
    G = G * ((1 - p.gravityVar) + p.gravityVar * r3);
    G = G * (maps.gravity / (p.knots - 1));
    const double r4 = s.draw();
    const double L = p.length * ((1 - p.lengthVar) + p.lengthVar * r4) * maps.length;
    const double B = p.bend * maps.bend;
    if (L < 1e-12)
        return h;
    // The thickness draw is rounded through float, like u1.
    const double r5 = static_cast<float>(s.draw());
    const double T = p.thickness * ((1 - p.thicknessVar) + p.thicknessVar * r5) * maps.thickness;
    if (T < 1e-6)
        return h;
    // A constant per-knot turn, added to the direction before each knot is stored.
    const V3 step = ((db - N) + G) * B;
    V3 d = d0, at = P;
    for (int i = 0; i < p.knots; ++i) {
        d = d + step;
        // The first knot is the root P itself; each later knot lies one segment of length L /
        // (knots - 1) along the renormalised direction.
        h.knots.push_back(at);
        const double l = norm(d);
        if (l < 1e-6)
            return h;
        d = d * (1.0 / l);
        at = at + d * (L / (p.knots - 1));
    }
    const double angle = 2.0 * s.draw() * double(3.1415927f);
    // The first frame's reference axis lies in the face plane, at a random angle from the first
    // edge towards the second.
    V3 A = e1 * std::cos(angle) + e2 * std::sin(angle);
    const int n = p.knots;
    for (int k = 0; k < n; ++k) {
        // Central differences inside, one-sided differences at the two ends.
        const V3 t = k == 0       ? h.knots[1] - h.knots[0]
                     : k == n - 1 ? h.knots[n - 1] - h.knots[n - 2]
                                  : h.knots[k + 1] - h.knots[k - 1];
        V3 f = cross(A, t);
        // Axes too short to normalise are left as they are rather than divided by near zero.
        if (norm(f) >= 1e-6)
            f = f * (1.0 / norm(f));
        V3 g = cross(t, f);
        if (norm(g) >= 1e-6)
            g = g * (1.0 / norm(g));
        h.frameA.push_back(f * T);
        h.frameB.push_back(g * T);
        // Each knot's frame is built from the previous knot's second axis, so the frame is carried
        // along the hair.
        A = g;
    }
    h.ok = true;
    return h;
}

void expectNear(const Vector& got, const V3& want, const char* what, int k) {
    EXPECT_NEAR(got.x, want.x, 1e-5) << what << " " << k;
    EXPECT_NEAR(got.y, want.y, 1e-5) << what << " " << k;
    EXPECT_NEAR(got.z, want.z, 1e-5) << what << " " << k;
}

// The routine gets float copies of the settings while the reference works in double; the 1e-5
// tolerance covers that gap.
TEST(HairReference, HairsAreTheOnesTheRulesDescribe) {
    // A tilted face with normals that differ, so the interpolated normal is not unit length.
    const Vector fv[3] = {{0.5f, -0.25f, 0.1f}, {2.0f, 0.25f, -0.3f}, {0.25f, 1.75f, 0.6f}};
    const Vector fn[3] = {{0.1f, -0.2f, 0.97f}, {0.3f, 0.1f, 0.9f}, {-0.2f, 0.15f, 1.1f}};
    V3 v[3], nv[3];
    for (int i = 0; i < 3; ++i) {
        v[i] = of(fv[i]);
        nv[i] = of(fn[i]);
    }
    const struct {
        const char* name;
        Params params;
        Maps maps;
    } settings[] = {
        {"maps off", {6, 0.05, -0.5, 2.0, 0.4, 0.2, 0.3, 0.25, 0.2}, {}},
        {"constant maps", {4, 0.03, 0.8, 1.5, 0.7, 0.5, 0.1, 0.1, 0.6}, {0.8, 1.5, 0.5, 0.6, 1.2}},
        {"straight", {3, 0.02, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0}, {}},
    };
    // The last entries make the hair multipliers overflow 32 bits, so the wrapped seeds are
    // exercised.
    const int hairs[][2] = {{0, 0}, {0, 1}, {3, 17}, {12, 5000}, {7, 40000}, {1, 2000000000}};
    for (const auto& setting : settings) {
        SCOPED_TRACE(setting.name);
        ScriptedMapper mapper;
        const Maps m = setting.maps;
        mapper.length = [m](int, const Vector&) { return float(m.length); };
        mapper.bend = [m](int, const Vector&) { return float(m.bend); };
        mapper.gravity = [m](int, const Vector&) { return float(m.gravity); };
        mapper.density = [m](int, const Vector&) { return float(m.density); };
        mapper.thickness = [m](int, const Vector&) { return float(m.thickness); };
        FixedGenerator gen(mapper);
        const Params& p = setting.params;
        gen.numKnots = p.knots;
        gen.thickness = float(p.thickness);
        gen.gravity = float(p.gravity);
        gen.length = float(p.length);
        gen.bend = float(p.bend);
        gen.lengthVar = float(p.lengthVar);
        gen.directionVar = float(p.directionVar);
        gen.thicknessVar = float(p.thicknessVar);
        gen.gravityVar = float(p.gravityVar);
        int kept = 0;
        for (const auto& fh : hairs) {
            SCOPED_TRACE(testing::Message() << "face " << fh[0] << " hair " << fh[1]);
            const RefHair want = referenceHair(p, m, fh[0], fh[1], v, nv);
            const Vector bary = gen.hairRootBarycentric(fh[0], fh[1]);
            expectNear(bary, want.bary, "root", 0);
            std::vector<Vector> knots(size_t(p.knots)), fa(size_t(p.knots)), fb(size_t(p.knots));
            const int ok =
                gen.generateHair(fh[0], fh[1], fv, fn, knots.data(), fa.data(), fb.data());
            // The routine and the reference must agree on whether a hair is kept before any point
            // is compared.
            ASSERT_EQ(ok != 0, want.ok);
            if (!ok)
                continue;
            ++kept;
            for (int k = 0; k < p.knots; ++k) {
                expectNear(knots[size_t(k)], want.knots[size_t(k)], "knot", k);
                expectNear(fa[size_t(k)], want.frameA[size_t(k)], "frame A", k);
                expectNear(fb[size_t(k)], want.frameB[size_t(k)], "frame B", k);
            }
        }
        // At least three of the six hairs must survive in each setting, so the point checks cannot
        // pass with every hair rejected.
        EXPECT_GE(kept, 3);
    }
}

} // namespace
