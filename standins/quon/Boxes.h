#pragma once
// Bounding boxes of ray-traced primitives.
//
// StaticBox: min and max corners. An empty box has min 1e20 and max -1e20 on every axis, so
// that merging points into it works without a special case.
// MovingBox: a box that moves linearly over the shutter: at shutter fraction t it is the
// position box plus t times the velocity box (min + t * velocity min, max + t * velocity max),
// and it exists only for start time <= t <= end time. Primitives compute both boxes from the
// base and rate forms of their points, so the rule holds for the fractions 0..1 that rays carry.
#include "standins/quon/QuonMath.h"

namespace QUtils {

struct StaticBox {
    Vector pmin{1e20f, 1e20f, 1e20f};
    Vector pmax{-1e20f, -1e20f, -1e20f};

    // Back to the empty box.
    void init() { *this = StaticBox(); }
    // True when min is not above max on every axis (NaN corners count as empty).
    bool isEmpty() const { return !(pmin.x <= pmax.x && pmin.y <= pmax.y && pmin.z <= pmax.z); }
    void add(const Vector& p);
    // Min with min, max with max: merging an empty box changes nothing.
    void add(const StaticBox& b);
    bool contains(const Vector& p, float tolerance = 0.0f) const;
};

struct MovingBox {
    float startTime = 1e20f;
    float endTime = -1e20f;
    StaticBox position;
    StaticBox velocity;

    void init() { *this = MovingBox(); }
    bool isEmpty() const {
        return !(startTime <= endTime) || position.isEmpty() || velocity.isEmpty();
    }
    // Merges times and each box separately.
    void add(const MovingBox& b);
    // The box at shutter fraction t (not checked against the time range).
    StaticBox at(float t) const;
    // True when t lies inside [startTime, endTime].
    bool existsAt(float t) const { return t >= startTime && t <= endTime; }
    // A static box that holds the moving box at every time it exists; empty when it never does.
    StaticBox sweep() const;
};

// The old value stays unless the new one is below (above) it, NaN and equal values alike. Both
// sides are written every time, so that the compiler can use the processor's minimum and
// maximum instead of a branch a point (the points of a hair's frames go every way).
inline void StaticBox::add(const Vector& p) {
    pmin.x = p.x < pmin.x ? p.x : pmin.x;
    pmin.y = p.y < pmin.y ? p.y : pmin.y;
    pmin.z = p.z < pmin.z ? p.z : pmin.z;
    pmax.x = p.x > pmax.x ? p.x : pmax.x;
    pmax.y = p.y > pmax.y ? p.y : pmax.y;
    pmax.z = p.z > pmax.z ? p.z : pmax.z;
}

inline void StaticBox::add(const StaticBox& b) {
    // Min with min and max with max, so that merging an empty box changes nothing.
    pmin.x = b.pmin.x < pmin.x ? b.pmin.x : pmin.x;
    pmin.y = b.pmin.y < pmin.y ? b.pmin.y : pmin.y;
    pmin.z = b.pmin.z < pmin.z ? b.pmin.z : pmin.z;
    pmax.x = b.pmax.x > pmax.x ? b.pmax.x : pmax.x;
    pmax.y = b.pmax.y > pmax.y ? b.pmax.y : pmax.y;
    pmax.z = b.pmax.z > pmax.z ? b.pmax.z : pmax.z;
}

inline bool StaticBox::contains(const Vector& p, float tolerance) const {
    return p.x >= pmin.x - tolerance && p.x <= pmax.x + tolerance && p.y >= pmin.y - tolerance &&
           p.y <= pmax.y + tolerance && p.z >= pmin.z - tolerance && p.z <= pmax.z + tolerance;
}

inline void MovingBox::add(const MovingBox& b) {
    if (b.startTime < startTime)
        startTime = b.startTime;
    if (b.endTime > endTime)
        endTime = b.endTime;
    position.add(b.position);
    velocity.add(b.velocity);
}

inline StaticBox MovingBox::at(float t) const {
    StaticBox r;
    r.pmin = position.pmin + t * velocity.pmin;
    r.pmax = position.pmax + t * velocity.pmax;
    return r;
}

inline StaticBox MovingBox::sweep() const {
    StaticBox r;
    if (isEmpty())
        return r;
    // Each bound is affine in t, so its extremes over the time range lie at the two ends.
    r.add(at(startTime));
    r.add(at(endTime));
    return r;
}

} // namespace QUtils
