#include "plugins/fur/Ribbon.h"

#include <cmath>

namespace QUtils {

namespace {

// vol(X, Y) = D . (X x Y): the side of the edge X -> Y on which the ray passes.
inline float edgeVolume(const Vector& d, const Vector& x, const Vector& y) {
    return dot(d, cross(x, y));
}

// The ribbon's plane and the ray's distance to it (ribbonPlaneDistance).
inline bool planeDistance(const RibbonSegment& s, const RayHitRecord& ray, float r0Squared,
                          float r1Squared, float& t) {
    const float reach = r0Squared > r1Squared ? r0Squared : r1Squared;
    return ribbonPlaneDistance(s.p0, s.p1, reach, ray, t);
}

// The half-width at one end: r * unit(a x D) across the hair, facing the ray, with r^2 as
// above (one square root: r * v / |v| = v * sqrt(r^2 / |v|^2)).
inline Vector halfWidth(const Vector& a, const Vector& b, const Vector& d, float r2) {
    Vector across = cross(cross(a, b), d);
    if (!(r2 > 0.0f))
        return across;
    float len2 = dot(across, across);
    return len2 > 0.0f ? across * std::sqrt(r2 / len2) : Vector();
}

struct Corners {
    Vector g, h, j, k;
};

inline Corners ribbonCorners(const RibbonSegment& s, const Vector& origin, RibbonHit& hit,
                             const Vector& d) {
    Vector w0 = halfWidth(s.a0, s.b0, d, hit.r0Squared);
    Vector w1 = halfWidth(s.a1, s.b1, d, hit.r1Squared);
    hit.width0 = w0;
    hit.width1 = hit.r1Squared > 0.0f ? w1 : w0;
    Corners c;
    c.g = s.p0 + w0 - origin;
    c.h = s.p1 + w1 - origin;
    c.j = s.p1 - w1 - origin;
    c.k = s.p0 - w0 - origin;
    return c;
}

inline float withSignOf(float x, float like) {
    return (x < 0.0f) != (like < 0.0f) ? -x : x;
}

// Whether the ray passes either of the ribbon's two triangles (G, H, J) and (J, K, G), given the
// volumes of the edges G-H, H-J, J-G, J-K and K-G; vol(G, J) = -vol(J, G). The two triangles
// share the diagonal G-J, and a segment's end edge H-J is the next one's start edge K-G: each
// shared edge belongs to one side only (the first triangle takes both, the second and the next
// segment leave them out), so that no ray slips through the line between two pieces, as one
// through a straight axis-aligned hair at a knot's height or through its diagonal would.
// Through both: a ribbon folded over itself, where the two half-widths turn far apart over a
// segment about as short as the ribbon is wide and one triangle reaches over the other away
// from the diagonal. Both lie in the one plane, so the ray hits it there (on the diagonal of a
// ribbon that does not fold, the rule gives a ray to the first only).
inline bool passesTriangles(float gh, float hj, float jg, float jk, float kg) {
    const bool first = (gh * hj > 0.0f && (hj * jg > 0.0f || jg == 0.0f)) ||
                       (hj == 0.0f && (gh * jg > 0.0f || (jg == 0.0f && (gh > 0.0f || gh < 0.0f))));
    const bool second = -jg * jk > 0.0f && jk * kg > 0.0f;
    return first || second;
}

} // namespace

bool intersectStaticRibbon(const RibbonSegment& s, const RayHitRecord& ray, double skipLimit,
                           RibbonHit& hit) {
    float t;
    hit.r0Squared = ribbonHalfWidthSquared(s.a0, s.b0);
    hit.r1Squared = ribbonHalfWidthSquared(s.a1, s.b1);
    if (!planeDistance(s, ray, hit.r0Squared, hit.r1Squared, t))
        return false;
    if (double(t) < skipLimit)
        return false;
    return intersectStaticRibbonAt(s, ray, t, hit);
}

bool intersectStaticRibbonAt(const RibbonSegment& s, const RayHitRecord& ray, float t,
                             RibbonHit& hit) {
    hit.r0Squared = ribbonHalfWidthSquared(s.a0, s.b0);
    hit.r1Squared = ribbonHalfWidthSquared(s.a1, s.b1);
    const Vector& d = ray.direction;
    Corners c = ribbonCorners(s, ray.origin, hit, d);
    float gh = edgeVolume(d, c.g, c.h);
    float hj = edgeVolume(d, c.h, c.j);
    float jg = edgeVolume(d, c.j, c.g);
    float jk = edgeVolume(d, c.j, c.k);
    float kg = edgeVolume(d, c.k, c.g);
    if (!passesTriangles(gh, hj, jg, jk, kg))
        return false;
    hit.t = t;
    float a = gh;
    float b = withSignOf(jk, a);
    hit.u = 2.0f * b / (a + b) - 1.0f;
    float cc = hj;
    float dd = withSignOf(kg, cc);
    hit.v = dd / (cc + dd);
    return true;
}

bool intersectMovingRibbon(const RibbonSegment& s, const RayHitRecord& ray, RibbonHit& hit) {
    float t;
    hit.r0Squared = ribbonHalfWidthSquared(s.a0, s.b0);
    hit.r1Squared = ribbonHalfWidthSquared(s.a1, s.b1);
    if (!planeDistance(s, ray, hit.r0Squared, hit.r1Squared, t))
        return false;
    const Vector& d = ray.direction;
    Corners c = ribbonCorners(s, ray.origin, hit, d);
    float a = edgeVolume(d, c.g, c.h);
    float b = edgeVolume(d, c.j, c.k);
    float cc = edgeVolume(d, c.h, c.j);
    float dd = edgeVolume(d, c.k, c.g);
    // All four on one side: the ray passes inside the quadrilateral or on its outline (where a
    // sum below may vanish), on both sides of every edge it shares with its neighbours. A
    // ribbon that folds over itself or is not convex is taken as the static test takes it: the
    // ray hits where it passes either of its two triangles. Either way the signs of b and dd
    // are turned to those of a and cc, which changes nothing where all four agree.
    if (!(a * b >= 0.0f && cc * dd >= 0.0f && a * dd >= 0.0f && b * cc >= 0.0f)) {
        if (!passesTriangles(a, cc, edgeVolume(d, c.j, c.g), b, dd))
            return false;
        b = withSignOf(b, a);
        dd = withSignOf(dd, cc);
    }
    float sideSum = a + b;
    float endSum = cc + dd;
    if (!(sideSum != 0.0f) || !(endSum != 0.0f))
        return false;
    hit.t = t;
    hit.u = 2.0f * b / sideSum - 1.0f;
    hit.v = dd / endSum;
    return true;
}

double movingHitDistance(const RibbonHit& hit, const RayHitRecord& ray) {
    float r0 = hit.r0Squared > 0.0f ? std::sqrt(hit.r0Squared) : 0.0f;
    float r1 = hit.r1Squared > 0.0f ? std::sqrt(hit.r1Squared) : 0.0f;
    float r = r0 + hit.v * (r1 - r0);
    float across = 1.0f - hit.u * hit.u;
    if (!(across > 0.0f))
        across = 0.0f;
    float len = length(ray.direction);
    double depth = len > 0.0f ? double(r) * std::sqrt(double(across)) / double(len) : 0.0;
    double t = hit.t - depth;
    return t < ray.tMin ? ray.tMin : t;
}

Vector ribbonShadingNormal(const RibbonSegment& s, const Vector& d, float hitU, float hitV,
                           const Vector& width0, const Vector& width1, bool flatNormals) {
    Vector t0 = cross(s.a0, s.b0);
    Vector n0 = cross(t0, cross(t0, d));
    Vector t1 = cross(s.a1, s.b1);
    Vector n1 = dot(t1, t1) <= 1e-12f ? n0 : cross(t1, cross(t1, d));
    Vector flat = normalize(n0) * (1.0f - hitV) + normalize(n1) * hitV;
    if (flatNormals)
        return flat;
    Vector w = normalize((1.0f - hitV) * width0 + hitV * width1);
    float along = 1.0f - hitU * hitU;
    if (!(along > 0.0f))
        along = 0.0f;
    return w * hitU + normalize(flat) * std::sqrt(along);
}

} // namespace QUtils
