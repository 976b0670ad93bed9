#include "plugins/fur/HairGeneration.h"

#include <cmath>

#include "plugins/fur/HairRandomStream.h"
#include "plugins/fur/HairSine.h"

namespace QUtils {

namespace {

constexpr uint32_t kRootSeedStep = 82093u;
constexpr uint32_t kHairSeedStep = 84903249u;
constexpr float kPi = 3.1415927f;

// The correctly rounded square root std::sqrt gives, without the library call compilers keep
// beside the instruction for a negative argument's error report: every argument here is a sum
// of squares, and that call would make every float value live across it leave its register.
[[gnu::always_inline]] inline float sqrtOf(float s) {
#if defined(__SSE__)
    asm("sqrtss %0, %0" : "+x"(s));
    return s;
#else
    return std::sqrt(s);
#endif
}

[[gnu::always_inline]] inline float lengthOf(const Vector& v) {
    return sqrtOf(dot(v, v));
}

// v / |v| when |v| is at least 1e-6, else v as it is.
[[gnu::always_inline]] inline Vector normalizedAboveEpsilon(const Vector& v) {
    float l = lengthOf(v);
    return l >= 1e-6f ? v / l : v;
}

// The root from the root stream's two draws: uniform over the triangle.
[[gnu::always_inline]] inline Vector rootFromDraws(float u1, double u2) {
    double z = 1.0 - std::sqrt(u2);
    double y = u1 * (1.0 - z);
    double x = (1.0 - z) - y;
    return Vector(float(x), float(y), float(z));
}

} // namespace

int clampNumKnots(int numKnots) {
    return numKnots < kMinKnots ? kMinKnots : (numKnots > kMaxKnots ? kMaxKnots : numKnots);
}

int32_t hairRootSeed(int face, int hair) {
    return int32_t(uint32_t(face) + uint32_t(hair) * kRootSeedStep);
}

int32_t hairStreamSeed(int face, int hair) {
    return int32_t(uint32_t(face) + uint32_t(hair) * kHairSeedStep);
}

Vector hairRootBarycentric(int face, int hair) {
    HairRandomStream rs(hairRootSeed(face, hair));
    float u1 = float(rs.draw());
    double u2 = rs.draw();
    return rootFromDraws(u1, u2);
}

int generateHair(HairGenerator& gen, HairMapper& mapper, int face, int hair, const Vector verts[3],
                 const Vector normals[3], Vector* knots, Vector* frameA, Vector* frameB) {
    const int n = gen.getNumKnots();
    // A hair needs one segment at least; fewer knots leave nothing to divide its length by.
    if (n < kMinKnots || !knots)
        return 0;

    // Nearly all of a hair's time is its streams' sine calls, and each stream is a chain of
    // them, every call waiting for the one before. The two streams do not depend on each
    // other, so their calls alternate here: the processor then works on two at once.
    HairRandomStream roots(hairRootSeed(face, hair));
    HairRandomStream rs(hairStreamSeed(face, hair));
    const float u1 = float(roots.draw());
    // Density: drawn even without a map, so the later draws do not depend on one being set.
    const double densityDraw = rs.draw();
    const double u2 = roots.draw();
    const Vector b = rootFromDraws(u1, u2);

    const Vector root = b.x * verts[0] + b.y * verts[1] + b.z * verts[2];
    const Vector normal = b.x * normals[0] + b.y * normals[1] + b.z * normals[2];

    if (densityDraw >= mapper.mapDensity(face, b, root, normal))
        return 0;

    Vector d0 = mapper.mapInitialDirection(face, b, root, normal, verts);
    float l0 = lengthOf(d0);
    if (!(l0 >= 1e-8f))
        return 0;
    d0 = d0 / l0;

    Vector db = mapper.mapDirection(face, b, root, normal, verts);
    const float dv = gen.getDirectionVar();

    // Face axes: E1 along the first edge, E2 in the face plane across it. A degenerate face
    // gives axes that are not numbers, which drops its hairs below.
    const Vector e1 = verts[1] - verts[0];
    const Vector e2 = verts[2] - verts[0];
    const Vector ax1 = e1 / lengthOf(e1);
    const Vector c = cross(e2, e1);
    const Vector across = cross(c, ax1);
    const Vector ax2 = across / lengthOf(across);

    double r1 = rs.draw();
    double r2 = rs.draw();
    db = db + float((r1 - 0.5) * dv) * ax1 + float((r2 - 0.5) * dv) * ax2;
    float lb = lengthOf(db);
    if (!(lb >= 1e-8f))
        return 0;
    db = db / lb;

    const float gv = gen.getGravityVar();
    Vector g = gen.getGravity();
    double r3 = rs.draw();
    g = g * float((1.0f - gv) + gv * r3);
    g = g * mapper.mapGravity(face, b, root, normal) / float(n - 1);

    // Directions: every segment turns the direction by the same step. They need neither the
    // length nor the thickness, so they are worked out before those are drawn and this chain
    // of arithmetic runs while the stream's last sine calls do; each waits in the knot array
    // for its point. A hair dropped by a later test ignores them.
    const float bend = gen.getBend() * mapper.mapBend(face, b, root, normal);
    const Vector stepDir = bend * ((db - normal) + g);
    Vector d = d0;
    for (int i = 0; i < n; ++i) {
        d = d + stepDir;
        float l = lengthOf(d);
        if (!(l >= 1e-6f))
            return 0;
        d = d / l;
        knots[i] = d;
    }

    const float lv = gen.getLengthVar();
    float len = gen.getLength();
    double r4 = rs.draw();
    len = float(len * ((1.0f - lv) + lv * r4)) * mapper.mapLength(face, b, root, db);
    if (!(len >= 1e-12f))
        return 0;

    // Knots: the root, then one segment of L / (n - 1) along each direction in turn.
    const float segment = len / float(n - 1);
    Vector p = root;
    for (int i = 0; i < n; ++i) {
        const Vector dir = knots[i];
        knots[i] = p;
        p = p + dir * segment;
    }

    const float tv = gen.getThicknessVar();
    float thick = gen.getThickness();
    float r5 = float(rs.draw());
    thick = thick * ((1.0f - tv) + tv * r5) * mapper.mapThickness(face, b, root, normal);
    if (!(thick >= 1e-6f))
        return 0;
    if (!frameA || !frameB)
        return 1;

    // A random direction in the face plane from the unnormalised edges, carried along the hair
    // from knot to knot so that the frame does not twist. This chain waits for the stream's
    // last draw and has nothing to overlap with, so it holds nothing but its own arithmetic.
    double r6 = rs.draw();
    float angle = float(2.0 * r6 * kPi);
    float cosA, sinA;
    hairFrameCosSin(angle, cosA, sinA);
    Vector a = e1 * cosA + e2 * sinA;
    for (int k = 0; k < n; ++k) {
        const Vector t = knots[k + 1 < n ? k + 1 : k] - knots[k > 0 ? k - 1 : k];
        const Vector f = normalizedAboveEpsilon(cross(a, t));
        const Vector h = normalizedAboveEpsilon(cross(t, f));
        frameA[k] = f * thick;
        frameB[k] = h * thick;
        a = h;
    }
    return 1;
}

float hairCoordinate(int segment, float f, int numKnots) {
    return ((1.0f - f) * float(segment) + f * float(segment + 1)) / float(numKnots);
}

} // namespace QUtils
