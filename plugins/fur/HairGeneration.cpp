#include "plugins/fur/HairGeneration.h"

#include <cmath>

#include "plugins/fur/HairRandomStream.h"
#include "plugins/fur/HairSine.h"

namespace QUtils {

namespace {

constexpr uint32_t kRootSeedStep = 82093u;
constexpr uint32_t kHairSeedStep = 84903249u;
constexpr float kPi = 3.1415927f;

// v / |v| when |v| is at least 1e-6, else v as it is.
[[gnu::always_inline]] inline Vector normalizedAboveEpsilon(const Vector& v) {
    float l = length(v);
    return l >= 1e-6f ? v / l : v;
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
    double z = 1.0 - std::sqrt(u2);
    double y = u1 * (1.0 - z);
    double x = (1.0 - z) - y;
    return Vector(float(x), float(y), float(z));
}

int generateHair(HairGenerator& gen, HairMapper& mapper, int face, int hair, const Vector verts[3],
                 const Vector normals[3], Vector* knots, Vector* frameA, Vector* frameB) {
    const int n = gen.getNumKnots();
    // A hair needs one segment at least; fewer knots leave nothing to divide its length by.
    if (n < kMinKnots || !knots)
        return 0;

    const Vector b = hairRootBarycentric(face, hair);
    HairRandomStream rs(hairStreamSeed(face, hair));

    const Vector root = b.x * verts[0] + b.y * verts[1] + b.z * verts[2];
    const Vector normal = b.x * normals[0] + b.y * normals[1] + b.z * normals[2];

    // Density: drawn even without a map, so the later draws do not depend on one being set.
    float density = mapper.mapDensity(face, b, root, normal);
    if (rs.draw() >= density)
        return 0;

    Vector d0 = mapper.mapInitialDirection(face, b, root, normal, verts);
    float l0 = length(d0);
    if (!(l0 >= 1e-8f))
        return 0;
    d0 = d0 / l0;

    Vector db = mapper.mapDirection(face, b, root, normal, verts);
    const float dv = gen.getDirectionVar();

    // Face axes: E1 along the first edge, E2 in the face plane across it. A degenerate face
    // gives axes that are not numbers, which drops its hairs below.
    const Vector e1 = verts[1] - verts[0];
    const Vector e2 = verts[2] - verts[0];
    const Vector ax1 = e1 / length(e1);
    const Vector c = cross(e2, e1);
    const Vector across = cross(c, ax1);
    const Vector ax2 = across / length(across);

    double r1 = rs.draw();
    double r2 = rs.draw();
    db = db + float((r1 - 0.5) * dv) * ax1 + float((r2 - 0.5) * dv) * ax2;
    float lb = length(db);
    if (!(lb >= 1e-8f))
        return 0;
    db = db / lb;

    const float gv = gen.getGravityVar();
    Vector g = gen.getGravity();
    double r3 = rs.draw();
    g = g * float((1.0f - gv) + gv * r3);
    g = g * mapper.mapGravity(face, b, root, normal) / float(n - 1);

    const float lv = gen.getLengthVar();
    float len = gen.getLength();
    double r4 = rs.draw();
    len = float(len * ((1.0f - lv) + lv * r4)) * mapper.mapLength(face, b, root, db);

    const float bend = gen.getBend() * mapper.mapBend(face, b, root, normal);

    if (!(len >= 1e-12f))
        return 0;

    const float tv = gen.getThicknessVar();
    float thick = gen.getThickness();
    float r5 = float(rs.draw());
    thick = thick * ((1.0f - tv) + tv * r5) * mapper.mapThickness(face, b, root, normal);
    if (!(thick >= 1e-6f))
        return 0;

    // The frame angle is the stream's last draw; taking it here, before the knots, changes no
    // value (a hair dropped below ignores it).
    const bool frames = frameA && frameB;
    Vector a;
    if (frames) {
        double r6 = rs.draw();
        // A random direction in the face plane from the unnormalised edges.
        float angle = float(2.0 * r6 * kPi);
        float cosA, sinA;
        hairFrameCosSin(angle, cosA, sinA);
        a = e1 * cosA + e2 * sinA;
    }
    // The frame at knot k: carried along the hair from the previous knot's, so it does not
    // twist.
    auto frameAt = [&](int k, const Vector& t) {
        Vector f = normalizedAboveEpsilon(cross(a, t));
        Vector h = normalizedAboveEpsilon(cross(t, f));
        frameA[k] = f * thick;
        frameB[k] = h * thick;
        a = h;
    };

    // Every segment turns the direction by the same step; segments are L / (n - 1) long. The
    // frame of a knot needs the next knot, so it follows one knot behind: the two chains of
    // arithmetic then overlap in the processor instead of running one after the other.
    const Vector stepDir = bend * ((db - normal) + g);
    const float segment = len / float(n - 1);
    Vector d = d0;
    Vector p = root;
    for (int i = 0; i < n; ++i) {
        d = d + stepDir;
        knots[i] = p;
        float l = length(d);
        if (!(l >= 1e-6f))
            return 0;
        d = d / l;
        p = p + d * segment;
        if (frames && i >= 1) {
            const int k = i - 1;
            frameAt(k, k == 0 ? knots[1] - knots[0] : knots[k + 1] - knots[k - 1]);
        }
    }
    if (frames)
        frameAt(n - 1, knots[n - 1] - knots[n - 2]);
    return 1;
}

float hairCoordinate(int segment, float f, int numKnots) {
    return ((1.0f - f) * float(segment) + f * float(segment + 1)) / float(numKnots);
}

} // namespace QUtils
