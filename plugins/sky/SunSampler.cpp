#include "plugins/sky/SunSampler.h"

#include <algorithm>
#include <cmath>

namespace QUtils {

namespace {

constexpr float kTwoPi = 6.2831855f;
// Cones narrower than this are treated as a single direction.
constexpr float kPointSunCosine = 0.999999f;
// The adaptive sampler's key for the sun's samples.
constexpr int kSunSamplerKey = 904328191;
// Shadow and photon rays reach this far.
constexpr double kRayReach = 1e18;
// The shadow_subdivs parameter's range. Values set past it (scripts are not held to the
// parameter's range) sample as its nearer end: the squared count stays far from overflowing,
// and a sun never goes without direct light.
constexpr int kMinShadowSubdivs = 1;
constexpr int kMaxShadowSubdivs = 1000;

Vector toVector(const RGBColor& c) {
    return {c.r, c.g, c.b};
}

} // namespace

Vector sunConeDirection(const Vector& b1, const Vector& b2, const Vector& d, float cosR, float u,
                        float e) {
    float cosTheta = (1.0f - cosR) * u + cosR;
    float sinTheta = std::sqrt(std::max(0.0f, 1.0f - cosTheta * cosTheta));
    float phi = kTwoPi * e;
    return b1 * (sinTheta * std::cos(phi)) + b2 * (sinTheta * std::sin(phi)) + d * cosTheta;
}

float sunLightWeight(float cosR, int invisible) {
    if (cosR >= kPointSunCosine || invisible != 0)
        return 1e18f;
    return 1.0f / (1.0f - cosR);
}

Vector SunSampler::sample(LightingContext& shading, LightingContext& sampling, float u, int) {
    float e = sampling.random(1);
    Vector w = sunConeDirection(basis[0], basis[1], basis[2], coneCosine, u, e);
    // Directions under the surface, and NaN, give nothing.
    if (!(dot(shading.normal(), w) >= 1e-6f))
        return Vector();
    Vector o;
    float a = 1.0f;
    if (shadows != 0) {
        float result[4] = {0.0f, 0.0f, 0.0f, 1.0f};
        sampling.traceShadow(result, origin, w, 0.0, kRayReach, shading.currentObject);
        o = sampling.occlusion;
        a = result[3];
    } else {
        sampling.occlusion = Vector();
    }
    Vector lit(std::max(0.0f, a - o.x) * color.x, std::max(0.0f, a - o.y) * color.y,
               std::max(0.0f, a - o.z) * color.z);
    if (!(dot(lit, lit) > 1e-12f))
        return Vector();
    Vector colorCopy = color;
    return brdf->eval(shading, w, lit, colorCopy, lightWeight, flags);
}

void SunSampler::scaleResult(float factor) {
    brdf->hook4(factor);
}

Vector sunDirectLight(const SunSkyModelHolder& holder, LightingContext& context, BRDFSampler& brdf,
                      int shadows, SunSkySetupContextProc* setup) {
    const SunSkyModel* m = holder.model();
    if (m == nullptr)
        return Vector();
    const Vector d = m->sunDirection;
    const float cosR = m->sunCosRadius;
    const Vector n = context.normal();
    // The whole disc below the surface.
    if (dot(n, d) < -std::sqrt(std::max(0.0f, 1.0f - cosR * cosR)))
        return Vector();

    SunSampler sampler;
    const Vector p = context.hitPoint();
    sampler.origin = m->params.shadowBias != 0.0f ? p + n * m->params.shadowBias : p;
    sampler.sunDirection = d;
    sampler.color = 2.0f * toVector(m->sunLightColor);
    sampler.coneCosine = cosR;
    sampler.lightWeight = sunLightWeight(cosR, m->params.invisible);
    sampler.brdf = &brdf;
    const LightingSettings& settings = context.settings();
    sampler.flags = 3;
    if ((context.flags & 0x10) && (settings.furtherSwitch1 == 0 || settings.furtherSwitch2 != 0))
        sampler.flags = 1;
    sampler.shadows = shadows;
    sampler.basis[0] = m->basis1;
    sampler.basis[1] = m->basis2;
    sampler.basis[2] = d;

    Vector light = toVector(m->sunLightColor);
    Vector filtered = brdf.filterLight(light);

    LightingContext* child = context.makeChild(2, filtered, 8, d);
    if (child == nullptr)
        return Vector();
    std::fill(std::begin(child->childResult), std::end(child->childResult), 0.0f);
    if (setup != nullptr)
        setup->setupContext(*child);

    // Held to the parameter's range: a count of 0 or below, from a script or an old scene,
    // would leave the sun without direct light.
    int n1 = std::clamp(m->params.shadowSubdivs, kMinShadowSubdivs, kMaxShadowSubdivs);
    if (cosR > kPointSunCosine || ((context.flags & 0x100) == 0 && context.rayKind == 3))
        n1 = 0;
    Vector result;
    context.adaptiveSample(result, sampler, *child, n1 * n1, kSunSamplerKey);
    child->release();
    return result;
}

void emitSunPhoton(const SunSkyModelHolder& holder, LightingContext& photon, float powerScale) {
    const SunSkyModel* m = holder.model();
    if (m == nullptr)
        return;
    float u1 = photon.photonRandom();
    float e1 = photon.photonRandom();
    float time = photon.settings().motionBlurOn != 0 ? photon.photonRandom() : 0.0f;
    const Vector d = m->sunDirection;
    const float cosR = m->sunCosRadius;
    Vector w = sunConeDirection(m->basis1, m->basis2, d, cosR, u1, e1);

    float u2 = photon.photonRandom();
    float e2 = photon.photonRandom();
    const float radius = m->params.photonEmitRadius;
    float r = std::sqrt(u2) * radius;
    float x = r * std::cos(kTwoPi * e2);
    float y = r * std::sin(kTwoPi * e2);
    const float dist = m->params.targetDistance;
    // A point of the disc centred on the sun's position as its target sees it.
    Vector origin = m->position - d * dist + w * dist + m->basis1 * x + m->basis2 * y;
    photon.launchPhoton(0.0, 0.0, origin, -w, 0, double(time), 0.0, kRayReach, 0,
                        Vector(1.0f, 1.0f, 1.0f));
    photon.photonColor = toVector(m->sunDiscColor) * (radius * radius * powerScale * (1.0f - cosR));
}

void applySunPhotometricScale(SunSkyParams& params, const PhysicalScale* toneOperator) {
    if (params.photometricScaleFlag == 0)
        return;
    float m = 3.14159265f * params.intensityMultiplier;
    params.intensityMultiplier =
        toneOperator != nullptr ? toneOperator->scalePhysical(m) : m / 1500.0f;
}

} // namespace QUtils
