/*
 * Implements the Naive path's per-sample work. The constructor fixes the inner start point p - m n
 * and a tangent frame a1, a2 around the normal. Each sample traces from that inner point to a
 * point on the disc and lights the point where the ray leaves the object. Every returned value is
 * also added into accumulated, which scaleResult rescales.
 */
#include "plugins/fastsss/FastSSSSampler.h"

#include <cmath>

#include "plugins/fastsss/SSSLayers.h"
#include "plugins/fastsss/SkeletonTexmap.h"
#include "standins/host/ShadeContext.h"
#include "standins/host/Texmap.h"

using QUtils::LightingContext;
using QUtils::Vector;
using namespace fastsss;

FastSSSSampler::FastSSSSampler(SkeletonTexmap* mtl, const Vector& p, const Vector& n, float m,
                               int probeHit)
    : thickness(m), normal(n), inner(p - m * n), point(p), probeHitId(probeHit), material(mtl) {
    naiveFrame(n, a1, a2);
}

Vector FastSSSSampler::sample(LightingContext& shading, LightingContext& sampling, float x, int) {
    const SSSRenderCache& cache = material->cache();
    const float theta = 6.2831855f * sampling.random(1);

    // The back colour is not used here, so its map is not evaluated.
    const LayerColors layers = shadeLayerColors(cache, shading.hostShadeContext(), false);
    const float choice = layerChoiceValue(layers.shallow, layers.deep);
    // x and the layers' choice value select shallow or deep, giving the biased disc radius and the
    // weight applied to the direct light.
    const LayerChoice pick =
        chooseLayer(x, choice, cache.shallowRadius, cache.deepRadius, cache.biasExponent);
    const Vector layerColor = pick.shallow ? layers.shallow : layers.deep;

    const float ox = pick.biasedRadius * std::cos(theta);
    const float oy = pick.biasedRadius * std::sin(theta);
    const Vector target = point + ox * a1 + oy * a2;
    const Vector dir = QUtils::normalize(target - inner);
    sampling.ray.setRay(inner, dir, 0.0, 2.0 * double(cache.deepRadius), shading.ray.time);
    // Sample rays skip the primitive the probe hit; the id is -1 when the probe missed.
    sampling.ray.skipId = probeHitId;
    sampling.ray.skipDistance = 0.0;
    if (!sampling.traceRay())
        return Vector();

    // The hit's point and normals come with the set-up; the tests below use the ray as traced.
    sampling.setupAtHit();
    const Vector hitNormal = sampling.normal();
    const Vector h = sampling.hitPoint() - point;
    const Vector across = h - normal * dot(h, normal);
    // Rejects exits more than twice the deep radius from the shading point across the normal, and
    // hits whose normal faces against the ray.
    if (QUtils::length(across) > 2.0f * cache.deepRadius || dot(dir, hitNormal) < 0.0f)
        return Vector();
    sampling.ray.direction = -hitNormal;

    // A bump map perturbs the exit point's shading normal in world space; the perturbation is
    // scaled by the bump multiplier and the result is renormalised.
    if (cache.bumpMap) {
        if (ShadeContext* sc = sampling.hostShadeContext()) {
            const Point3 perturb = sc->VectorTo(cache.bumpMap->EvalNormalPerturb(*sc), REF_WORLD);
            const Vector n = sampling.shade.shadingNormal +
                             cache.bumpMultiplier * Vector(perturb.x, perturb.y, perturb.z);
            sampling.shade.shadingNormal = QUtils::normalize(n);
        }
    }

    // One member BRDF is reused for every sample and reset each time to the chosen layer's colour.
    exitBRDF.diffuseColor = layerColor;
    exitBRDF.roughness = cache.roughness;
    exitBRDF.lightSamplingFlag = shading.lightSamplingQuery();
    exitBRDF.serveAllKinds = 0;
    const Vector direct = sampling.directLight(exitBRDF);
    exitBRDF.shade(sampling, 1);
    // Only the direct light is weighted; the shade's indirect result in resultColor is added
    // unweighted.
    const Vector value = pick.weight * direct + sampling.resultColor;
    accumulated = accumulated + value;
    return value;
}
