#include "plugins/fur/render/Ribbon.h"

#include <cmath>
#include <limits>

#include "standins/quon/Boxes.h"

namespace QUtils {

namespace {

// vol(X, Y) = D . (X x Y): the side of the edge X -> Y on which the ray passes.
inline float edgeVolume(const Vector& d, const Vector& x, const Vector& y) {
    return dot(d, cross(x, y));
}

// The larger of the two squared half-widths (ribbonPlaneDistance).
inline float reachOf(float r0Squared, float r1Squared) {
    return r0Squared > r1Squared ? r0Squared : r1Squared;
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

// The volumes of the ribbon's edges: its sides G-H (the +W side) and J-K (the -W side), its
// ends H-J (at P1) and K-G (at P0), and its diagonal J-G; vol(G, J) = -vol(J, G).
struct EdgeVolumes {
    float gh, hj, jg, jk, kg;
};

inline EdgeVolumes edgeVolumes(const Corners& c, const Vector& d) {
    return EdgeVolumes{edgeVolume(d, c.g, c.h), edgeVolume(d, c.h, c.j), edgeVolume(d, c.j, c.g),
                       edgeVolume(d, c.j, c.k), edgeVolume(d, c.k, c.g)};
}

inline float withSignOf(float x, float like) {
    return (x < 0.0f) != (like < 0.0f) ? -x : x;
}

// Whether the ray passes either of the ribbon's two triangles (G, H, J) and (J, K, G). The two
// triangles share the diagonal G-J, and a segment's end edge H-J is the next one's start edge
// K-G: each shared edge belongs to one side only (the first triangle takes both, the second and
// the next segment leave them out), so that no ray slips through the line between two pieces,
// as one through a straight axis-aligned hair at a knot's height or through its diagonal would.
// Through both: a ribbon folded over itself, where the two half-widths turn far apart over a
// segment about as short as the ribbon is wide and one triangle reaches over the other away
// from the diagonal; the ray hits it there (on the diagonal of a ribbon that does not fold,
// the rule gives a ray to the first only).
inline bool passesTriangles(const EdgeVolumes& v) {
    const float gh = v.gh, hj = v.hj, jg = v.jg;
    const bool first = (gh * hj > 0.0f && (hj * jg > 0.0f || jg == 0.0f)) ||
                       (hj == 0.0f && (gh * jg > 0.0f || (jg == 0.0f && (gh > 0.0f || gh < 0.0f))));
    const bool second = -jg * v.jk > 0.0f && v.jk * v.kg > 0.0f;
    return first || second;
}

// Where the ray meets the triangle (X, Y, Z), in multiples of D, from the volumes of its edges
// X-Y, Y-Z and Z-X: the point (vol(Y, Z) X + vol(Z, X) Y + vol(X, Y) Z) / their sum lies on
// the ray, each corner weighed by the volume of the edge across from it. Not a number where
// the ray passes outside the triangle (its outline counts as inside) or sees it edge-on.
inline double triangleDistance(const Vector& x, const Vector& y, const Vector& z, float xy,
                               float yz, float zx, const Vector& d) {
    const double sum = double(xy) + double(yz) + double(zx);
    if (!(sum != 0.0 && xy * sum >= 0.0 && yz * sum >= 0.0 && zx * sum >= 0.0))
        return std::numeric_limits<double>::quiet_NaN();
    const double along = double(yz) * dot(x, d) + double(zx) * dot(y, d) + double(xy) * dot(z, d);
    return along / (sum * double(dot(d, d)));
}

// Where the ray passes the ribbon: on the nearer of the two triangles it passes (both lie in
// the segment's box); not a number when it passes neither.
inline double passingDistance(const Corners& c, const EdgeVolumes& v, const Vector& d) {
    const double first = triangleDistance(c.g, c.h, c.j, v.gh, v.hj, v.jg, d);
    const double second = triangleDistance(c.j, c.k, c.g, v.jk, v.kg, -v.jg, d);
    return std::fmin(first, second); // the other where one is not a number
}

// One axis of the segment's box, the one its bounds make of the corners knot +/- A +/- B at
// its two knots: an end's highest corner is (k + |a|) + |b| and its lowest (k - |a|) - |b|,
// bit for bit (rounding keeps the order of sums), without forming the eight.
inline void boxAxis(float k0, float a0, float b0, float k1, float a1, float b1, float& lo,
                    float& hi) {
    a0 = std::fabs(a0), b0 = std::fabs(b0), a1 = std::fabs(a1), b1 = std::fabs(b1);
    const float lo0 = k0 - a0 - b0, lo1 = k1 - a1 - b1;
    const float hi0 = k0 + a0 + b0, hi1 = k1 + a1 + b1;
    lo = lo0 < lo1 ? lo0 : lo1;
    hi = hi0 > hi1 ? hi0 : hi1;
}

inline bool withinBoxAxis(float x, float k0, float a0, float b0, float k1, float a1, float b1) {
    float lo, hi;
    boxAxis(k0, a0, b0, k1, a1, b1, lo, hi);
    return x >= lo && x <= hi;
}

// Whether p lies inside the segment's box. Asked of every hit: axis by axis, each from the
// segment at hand.
inline bool insideSegmentBox(const RibbonSegment& s, const Vector& p) {
    return withinBoxAxis(p.x, s.p0.x, s.a0.x, s.b0.x, s.p1.x, s.a1.x, s.b1.x) &&
           withinBoxAxis(p.y, s.p0.y, s.a0.y, s.b0.y, s.p1.y, s.a1.y, s.b1.y) &&
           withinBoxAxis(p.z, s.p0.z, s.a0.z, s.b0.z, s.p1.z, s.a1.z, s.b1.z);
}

inline StaticBox segmentBox(const RibbonSegment& s) {
    StaticBox box;
    boxAxis(s.p0.x, s.a0.x, s.b0.x, s.p1.x, s.a1.x, s.b1.x, box.pmin.x, box.pmax.x);
    boxAxis(s.p0.y, s.a0.y, s.b0.y, s.p1.y, s.a1.y, s.b1.y, box.pmin.y, box.pmax.y);
    boxAxis(s.p0.z, s.a0.z, s.b0.z, s.p1.z, s.a1.z, s.b1.z, box.pmin.z, box.pmax.z);
    return box;
}

// Where the ray enters the box (in multiples of its direction; -infinity when it starts inside).
inline double boxEntry(const StaticBox& box, const RayHitRecord& ray) {
    double entry = -std::numeric_limits<double>::infinity();
    for (int axis = 0; axis < 3; ++axis) {
        const double d = component(ray.direction, axis);
        if (!(d != 0.0))
            continue; // along the slab, which holds the hit
        const double o = component(ray.origin, axis);
        const double a = (double(component(box.pmin, axis)) - o) / d;
        const double b = (double(component(box.pmax, axis)) - o) / d;
        const double nearSide = a < b ? a : b;
        entry = nearSide > entry ? nearSide : entry;
    }
    return entry;
}

// The distance of the hit of a ray that passes the ribbon and meets its plane at t (see
// intersectStaticRibbon).
inline double hitDistance(const RibbonSegment& s, const RayHitRecord& ray, float t,
                          const Corners& c, const EdgeVolumes& v) {
    if (insideSegmentBox(s, ray.origin + t * ray.direction))
        return t;
    return passingDistance(c, v, ray.direction);
}

} // namespace

bool ribbonSpreadMayBeTaken(double t, double spreadSquared, const RayHitRecord& ray,
                            double skipLimit, double depth) {
    const double low = ray.tMin > skipLimit ? ray.tMin : skipLimit;
    const double nearer = ray.bestDistance + depth;
    const double high = ray.tMax < nearer ? ray.tMax : nearer;
    double gap, bound;
    if (t >= high)
        gap = t - high, bound = high;
    else if (t <= low)
        gap = low - t, bound = low;
    else
        return t == t; // within the range (reported in front of t), or not a number
    // The hit off the plane is worked out in single precision: a little slack for its rounding.
    gap -= 1e-5 * (std::fabs(t) + std::fabs(bound));
    return !(gap > 0.0 && gap * gap >= spreadSquared);
}

bool intersectStaticRibbon(const RibbonSegment& s, const RayHitRecord& ray, double skipLimit,
                           RibbonHit& hit) {
    float t;
    hit.r0Squared = ribbonHalfWidthSquared(s.a0, s.b0);
    hit.r1Squared = ribbonHalfWidthSquared(s.a1, s.b1);
    if (!ribbonPlaneDistance(s.p0, s.p1, reachOf(hit.r0Squared, hit.r1Squared), ray, skipLimit, 0.0,
                             t))
        return false;
    return intersectStaticRibbonAt(s, ray, t, skipLimit, hit);
}

bool intersectStaticRibbonAt(const RibbonSegment& s, const RayHitRecord& ray, float t,
                             double skipLimit, RibbonHit& hit) {
    hit.r0Squared = ribbonHalfWidthSquared(s.a0, s.b0);
    hit.r1Squared = ribbonHalfWidthSquared(s.a1, s.b1);
    const Vector& d = ray.direction;
    const Corners c = ribbonCorners(s, ray.origin, hit, d);
    const EdgeVolumes v = edgeVolumes(c, d);
    if (!passesTriangles(v))
        return false;
    hit.t = hitDistance(s, ray, t, c, v);
    if (!ribbonDistanceTaken(hit.t, ray, skipLimit))
        return false;
    hit.distance = hit.t;
    float a = v.gh;
    float b = withSignOf(v.jk, a);
    hit.u = 2.0f * b / (a + b) - 1.0f;
    float cc = v.hj;
    float dd = withSignOf(v.kg, cc);
    hit.v = dd / (cc + dd);
    return true;
}

bool intersectMovingRibbon(const RibbonSegment& s, const RayHitRecord& ray, RibbonHit& hit) {
    constexpr double kNoSkip = -std::numeric_limits<double>::infinity();
    float t;
    hit.r0Squared = ribbonHalfWidthSquared(s.a0, s.b0);
    hit.r1Squared = ribbonHalfWidthSquared(s.a1, s.b1);
    const float reach = reachOf(hit.r0Squared, hit.r1Squared);
    const Vector& d = ray.direction;
    // The deepest the tube's surface can lie in front of the ribbon (movingHitDistance).
    const double depth = std::sqrt(double(reach) / double(dot(d, d)));
    if (!ribbonPlaneDistance(s.p0, s.p1, reach, ray, kNoSkip, depth, t))
        return false;
    const Corners c = ribbonCorners(s, ray.origin, hit, d);
    const EdgeVolumes v = edgeVolumes(c, d);
    float a = v.gh;
    float b = v.jk;
    float cc = v.hj;
    float dd = v.kg;
    // All four on one side: the ray passes inside the quadrilateral or on its outline (where a
    // sum below may vanish), on both sides of every edge it shares with its neighbours. A
    // ribbon that folds over itself or is not convex is taken as the static test takes it: the
    // ray hits where it passes either of its two triangles. Either way the signs of b and dd
    // are turned to those of a and cc, which changes nothing where all four agree.
    if (!(a * b >= 0.0f && cc * dd >= 0.0f && a * dd >= 0.0f && b * cc >= 0.0f)) {
        if (!passesTriangles(v))
            return false;
        b = withSignOf(b, a);
        dd = withSignOf(dd, cc);
    }
    float sideSum = a + b;
    float endSum = cc + dd;
    if (!(sideSum != 0.0f) || !(endSum != 0.0f))
        return false;
    hit.t = hitDistance(s, ray, t, c, v);
    if (!(hit.t > ray.tMin && hit.t < ray.tMax))
        return false;
    hit.u = 2.0f * b / sideSum - 1.0f;
    hit.v = dd / endSum;
    hit.distance = movingHitDistance(s, hit, ray);
    return hit.distance < ray.bestDistance;
}

double movingHitDistance(const RibbonSegment& s, const RibbonHit& hit, const RayHitRecord& ray) {
    float r0 = hit.r0Squared > 0.0f ? std::sqrt(hit.r0Squared) : 0.0f;
    float r1 = hit.r1Squared > 0.0f ? std::sqrt(hit.r1Squared) : 0.0f;
    float r = r0 + hit.v * (r1 - r0);
    float across = 1.0f - hit.u * hit.u;
    if (!(across > 0.0f))
        across = 0.0f;
    float len = length(ray.direction);
    double depth = len > 0.0f ? double(r) * std::sqrt(double(across)) / double(len) : 0.0;
    double t = hit.t - depth;
    const double entry = boxEntry(segmentBox(s), ray);
    if (t < entry)
        t = entry < hit.t ? entry : hit.t;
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
