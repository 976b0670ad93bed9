/*
 * Computes the direct light that a directional or a point light gives a shading point. Each light
 * turns its geometry into one sample (unit direction towards the light, how far the shadow ray may
 * reach, and the light arriving), and `lightSample` scales that sample by the shadow trace and
 * passes it through the BRDF's eval.
 */
#include "standins/qrender/RenderLights.h"

#include <algorithm>
#include <cmath>

namespace QUtils {

namespace {

// A light no larger than a point: the BRDFs' light-sampling weight stays 1.
constexpr float kPointLightWeight = 1e18f;

// A zero-length vector comes back unchanged instead of dividing by zero.
Vector unit(const Vector& v) {
    float l = std::sqrt(dot(v, v));
    return l > 0.0f ? v / l : v;
}

} // namespace

void PlainLight::lightSample(Vector& out, LightingContext& context, BRDFSampler* brdf,
                             const Vector& toLight, double reach, const Vector& arriving) {
    out = Vector();
    // A missing BRDF, or a surface facing away from the light (dot at most 0, or NaN), gives
    // black.
    if (!brdf || !(dot(context.normal(), toLight) > 0.0f))
        return;
    Vector lit = arriving;
    if (shadows) {
        // result[3] starts at 1, so unless the shadow trace lowers it, only the context's
        // occlusion dims the light.
        float result[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        context.traceShadow(result, context.hitPoint(), toLight, 0.0, reach, context.currentObject);
        const Vector& o = context.occlusion;
        // Each channel keeps what is left after its occlusion, never below zero; for example,
        // result[3] 1 and occlusion.x 0.25 keep 0.75 of arriving.x.
        lit = Vector(std::max(0.0f, result[3] - o.x) * arriving.x,
                     std::max(0.0f, result[3] - o.y) * arriving.y,
                     std::max(0.0f, result[3] - o.z) * arriving.z);
    }
    Vector second = lit;
    out = brdf->eval(context, toLight, lit, second, kPointLightWeight, 3);
}

DirectionalLight::DirectionalLight(const Vector& travel, const Vector& c)
    : direction(unit(travel)) {
    color = c;
}

void DirectionalLight::directLight(Vector& out, LightingContext& context, BRDFSampler* brdf) {
    // The light comes from the side opposite to its travel, with no distance limit short of 1e18.
    lightSample(out, context, brdf, -direction, 1e18, color);
}

PointLight::PointLight(const Vector& where, const Vector& c) : position(where) {
    color = c;
}

void PointLight::directLight(Vector& out, LightingContext& context, BRDFSampler* brdf) {
    Vector d = position - context.hitPoint();
    float d2 = dot(d, d);
    // A hit exactly at the light (or a NaN distance) gives black, since the direction and the
    // falloff would divide by zero.
    if (!(d2 > 0.0f)) {
        out = Vector();
        return;
    }
    float dist = std::sqrt(d2);
    // Inverse square: at distance 2 the surface receives color / 4.
    lightSample(out, context, brdf, d / dist, double(dist), color / d2);
}

} // namespace QUtils
