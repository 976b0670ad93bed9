#pragma once
// What a hit primitive tells the renderer about a hit, for shading (fillShadeRecord). The
// renderer keeps one inside each shading context.
#include "standins/quon/QuonMath.h"

class PluginBase;

namespace QUtils {

class GenericPrimitive;
class Shadeable;
class DefaultShadeData;

struct HitShadeRecord {
    GenericPrimitive* primitive = nullptr;
    // The face that shades the hit (its render instance).
    Shadeable* shadeable = nullptr;
    void* reserved0 = nullptr;
    // The face that answers texture coordinates of the hit.
    DefaultShadeData* shadeData = nullptr;
    void* reserved1 = nullptr;
    // The registry of the render instance's surface properties.
    PluginBase* surfaceProperties = nullptr;
    int hitId = -1;
    double distance = 0.0;
    Vector point;
    Vector geometricNormal;
    Vector shadingNormal;
    // The source face of the hit and the barycentric coordinates on it (for hair: of the root).
    int faceIndex = 0;
    Vector barycentric;
    // The source face's first vertex and its two edges V1 - V0, V2 - V0.
    Vector faceVertex0;
    Vector faceEdge1;
    Vector faceEdge2;
    // Position along a hair, 0 at the root.
    float w = 0.0f;
};

} // namespace QUtils
