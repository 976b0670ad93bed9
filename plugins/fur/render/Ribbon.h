#pragma once
// The ray test of one hair segment and its shading normal.
//
// A segment runs from knot P0 to knot P1; at each end the hair's cross-section frame gives two
// vectors A and B across the hair, as long as its radius. The ray sees the segment as a flat
// ribbon turned towards it: the plane through the segment that faces the ray as much as it can,
// r wide on each side of the centre line, where r^2 = (|A|^2 + |B|^2) / 2 at each end. The
// ribbon is shaded as if it were a tube: hitU runs across it from -1 to 1, hitV along it from 0
// at P0 to 1 at P1.
#include "standins/quon/RayHitRecord.h"

namespace QUtils {

// One segment's geometry at the time it is tested.
struct RibbonSegment {
    Vector p0, p1;
    Vector a0, b0, a1, b1;
};

// Squared half-width of one end of the ribbon: (|a|^2 + |b|^2) / 2.
inline float ribbonHalfWidthSquared(const Vector& a, const Vector& b) {
    return (dot(a, a) + dot(b, b)) * 0.5f;
}

// Whether the ray takes a hit at distance t: strictly inside its distance range, nearer than its
// best hit and not below skipLimit (the distance below which it is still leaving this very
// segment; -infinity when it left another one). Not a number: no.
inline bool ribbonDistanceTaken(double t, const RayHitRecord& ray, double skipLimit) {
    return t > ray.tMin && t < ray.tMax && t < ray.bestDistance && t >= skipLimit;
}

// For a plane distance t that the ray does not take: whether a hit within `spread` of it (its
// square given) could be, reported up to `depth` in front of its distance. Out of line: most
// rays never ask.
bool ribbonSpreadMayBeTaken(double t, double spreadSquared, const RayHitRecord& ray,
                            double skipLimit, double depth);

// The tests' first steps, which need nothing but the segment's line (p0 to p1) and `reach`,
// the larger squared half-width of its two ends: false when the ray passes the line farther
// away than reach allows, so that it cannot pass the ribbon (every point of the ribbon's two
// triangles lies within the larger half-width of the line; the bound keeps a small margin, so
// that it never turns away a ray the full test would take), when it runs parallel to the
// ribbon's plane, or when no distance its hit can have is one the ray takes; else t is where it
// meets the plane. The hit lies at t or, where that point is off the segment's box, where the
// ray passes the ribbon (see intersectStaticRibbon): in either case on the stretch of the ray
// within reach of the line, which runs `spread` either way of t (the plane holds the point of
// the ray nearest to the line); `depth`: how far in front of that the hit may be reported (0
// for the static test). A larger reach turns away no ray that the exact one would take.
inline bool ribbonPlaneDistance(const Vector& p0, const Vector& p1, float reach,
                                const RayHitRecord& ray, double skipLimit, double depth, float& t) {
    const Vector& d = ray.direction;
    const Vector seg = p1 - p0;
    const Vector m = cross(d, seg);
    const Vector toStart = p0 - ray.origin;
    const float e = dot(toStart, m);
    const float mm = dot(m, m);
    const float within = reach * mm * 1.001f;
    if (!(e * e <= within))
        return false;
    const Vector q = cross(seg, m);
    const float c = dot(d, q);
    if (!(c != 0.0f)) // zero or not a number
        return false;
    t = dot(q, toStart) / c;
    if (ribbonDistanceTaken(t, ray, skipLimit))
        return true;
    // The ray's distance from the line grows by |m| / |seg| a unit of t on either side of t.
    const double spreadSquared =
        (double(within) - double(e) * double(e)) * double(dot(seg, seg)) / (double(mm) * mm);
    return ribbonSpreadMayBeTaken(t, spreadSquared, ray, skipLimit, depth);
}

// What a hit on a ribbon gives.
struct RibbonHit {
    // Distance along the ray direction (in multiples of it): in the ribbon's plane, or on the
    // triangle the ray passes where the plane's point is off the segment's box.
    double t = 0.0;
    // The distance the hit reports: t, or for a moving hit movingHitDistance.
    double distance = 0.0;
    float u = 0.0f;
    float v = 0.0f;
    // The ribbon's half-width vectors at the two ends.
    Vector width0, width1;
    // The squares of the ribbon's half-widths at the two ends.
    float r0Squared = 0.0f, r1Squared = 0.0f;
};

// The static test: a hit the ray takes (ribbonDistanceTaken). The ribbon is split along a
// diagonal into two triangles and the ray must pass one of them, or both where the ribbon
// folds over itself; the diagonal and the end edge count as inside the first, so rays through
// the line where two pieces meet are not lost. The hit lies where the ray meets the ribbon's
// plane, unless that point is outside the segment's box (the corners knot +/- A +/- B at its
// two knots, of which its bounds are made): the plane holds the segment's line, not the
// corners of a bent hair, and a ray that grazes the ribbon meets it far beyond the hair, where
// no walk through the boxes looks for it and whence a hair behind would win. There the hit
// lies where the ray passes the ribbon: on the nearer of the triangles it passes.
bool intersectStaticRibbon(const RibbonSegment& s, const RayHitRecord& ray, double skipLimit,
                           RibbonHit& hit);
// The same test's last steps (the triangles) for a ray that ribbonPlaneDistance, given the
// segment's own ends, larger squared half-width and skip limit, kept with t: for a caller that
// ran those first steps itself.
bool intersectStaticRibbonAt(const RibbonSegment& s, const RayHitRecord& ray, float t,
                             double skipLimit, RibbonHit& hit);

// The moving test on the segment evaluated at the ray's time: the same plane, box and range
// rules (without the skip rule, which the caller applies by id), and a quadrilateral inside
// test on its four edges, which takes the ray also on the edges the ribbon shares with its
// neighbours; where the ribbon folds over itself or is not convex, the static test's two
// triangles decide. Every ray the static test takes on the segment at that time hits, unless
// it has a hit nearer still. The hit reports the distance movingHitDistance gives, in front of
// the ribbon, and is nearer when that distance is below the ray's best: were the ribbon's own
// distance compared with the best of a hit reported in front of its ribbon, of two hairs one
// close behind the other each would beat the other, and the one tested first would win.
bool intersectMovingRibbon(const RibbonSegment& s, const RayHitRecord& ray, RibbonHit& hit);

// The distance a moving hit on the segment reports: moved from the ribbon's (hit.t) towards
// the ray origin by the tube's depth there, r(v) * sqrt(1 - u^2) / |D| (most on the centre
// line, nothing at the edges), never below the ray's lower bound nor in front of where the ray
// enters the segment's box: a point in front of the box is off the hair, and a walk through
// the boxes would pass it by.
double movingHitDistance(const RibbonSegment& s, const RibbonHit& hit, const RayHitRecord& ray);

// The shading normal at a hit with ray direction d: the flat normal across the hair facing the
// ray, or, for tube shading, that normal bent towards the half-width vector by hitU.
Vector ribbonShadingNormal(const RibbonSegment& s, const Vector& d, float hitU, float hitV,
                           const Vector& width0, const Vector& width1, bool flatNormals);

} // namespace QUtils
