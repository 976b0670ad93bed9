#pragma once
// The shading context of one hit: the ray, what the hit primitive said about the hit, the
// render thread, and the result that shading writes.
#include "standins/quon/HitShadeRecord.h"
#include "standins/quon/RayHitRecord.h"

namespace QUtils {

class QuonCore;
class LightingContext;

struct ShadeResult {
    Vector color;
    Vector transparency;
    float alpha = 0.0f;
};

class QuonContext {
public:
    QuonContext() = default;
    QuonContext(const QuonContext&) = default;
    QuonContext& operator=(const QuonContext&) = default;
    virtual ~QuonContext() = default;

    // The full shading context when this is one (the renderer's contexts are), else null.
    virtual LightingContext* lightingContext() { return nullptr; }

    QuonCore* core = nullptr;
    int threadIndex = 0;
    RayHitRecord ray;
    HitShadeRecord shade;
    ShadeResult result;

    Vector hitPoint() const { return shade.point; }
    Vector normal() const { return shade.shadingNormal; }
    Vector rayOrigin() const { return ray.origin; }
    Vector rayDirection() const { return ray.direction; }
    float rayTime() const { return ray.time; }
};

} // namespace QUtils
