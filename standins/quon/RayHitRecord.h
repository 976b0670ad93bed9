#pragma once
// One ray on its way through the ray server, and what it hit.
#include "standins/quon/QuonMath.h"

namespace QUtils {

class GenericPrimitive;

struct RayHitRecord {
    // The ray. direction need not be of unit length; distances are multiples of it.
    Vector origin;
    Vector direction;
    // A hit must lie strictly between these two distances.
    double tMin = 0.0;
    double tMax = 1e18;
    // Shutter fraction of the ray (0 at the shutter's start, 1 at its end).
    float time = 0.0f;
    // The renderer id of the primitive the ray left (-1: none) and the distance below which a
    // hit on that same primitive counts as the ray's own start.
    int skipId = -1;
    double skipDistance = 0.0;

    // The nearest hit so far. Primitives accept only hits nearer than bestDistance.
    double bestDistance = 1e18;
    GenericPrimitive* hitPrimitive = nullptr;
    float hitU = 0.0f;
    float hitV = 0.0f;
    int hitFlags = 0;
    // Two vectors that the hit primitive keeps for its shading (the fur: the ribbon's
    // half-width at the segment's start and end).
    Vector hitWidth0;
    Vector hitWidth1;
    int hitId = -1;

    // Sets the ray and forgets any hit: bestDistance becomes the far end of the range.
    void setRay(const Vector& o, const Vector& d, double nearDistance = 0.0,
                double farDistance = 1e18, float shutterFraction = 0.0f) {
        origin = o;
        direction = d;
        tMin = nearDistance;
        tMax = farDistance;
        time = shutterFraction;
        clearHit();
    }
    void clearHit() {
        bestDistance = tMax;
        hitPrimitive = nullptr;
        hitU = hitV = 0.0f;
        hitFlags = 0;
        hitWidth0 = hitWidth1 = Vector();
        hitId = -1;
    }
    bool hasHit() const { return hitPrimitive != nullptr; }
    // origin + bestDistance * direction
    Vector hitPoint() const { return origin + static_cast<float>(bestDistance) * direction; }
};

} // namespace QUtils
