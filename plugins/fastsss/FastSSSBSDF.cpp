/*
 * Sets up and shades the SSS material's per-point BSDF. init derives the layer colours s, d' and
 * b' from the material's render cache and decides whether eval answers the light loop. shade
 * chooses fastPath or naivePath from the cache's algorithm, writes an opaque result, and copies
 * the colour into each of the material's render channels. fastPath adds the diffuse shade of
 * primary points to light-map lookups or to one traced back-scatter sample. naivePath probes the
 * object's thickness with a child ray, then averages disc samples through FastSSSSampler.
 */
#include "plugins/fastsss/FastSSSBSDF.h"

#include <algorithm>

#include "irradiance/IrradianceMap.h"
#include "plugins/fastsss/FastSSSSampler.h"
#include "plugins/fastsss/SSSLayers.h"
#include "plugins/fastsss/SSSLightMapSamplers.h"
#include "plugins/fastsss/SSSParamBlock.h"
#include "plugins/fastsss/SkeletonTexmap.h"
#include "standins/quon/QuonCore.h"
#include "standins/quon/RenderChannelWriter.h"

using QUtils::LightingContext;
using QUtils::Vector;
using namespace fastsss;

namespace {

// Without a renderer core there is no map, which fastPath treats as a missing surface or back map.
IrradianceMap* lightMapAt(LightingContext& context, int index) {
    return context.core ? context.core->getIrradianceMap(index) : nullptr;
}

Vector lookup(IrradianceMap* map, LightingContext& context, QUtils::IrradianceSampler& sampler,
              const Vector& layer) {
    const IrradianceColor layerColor{layer.x, layer.y, layer.z};
    const IrradianceColor c = map->lookup(&context, &sampler, 0.0f, &layerColor, 0);
    return {c.r, c.g, c.b};
}

// part / whole per component, 0 where the whole is not positive.
Vector share(const Vector& part, const Vector& whole) {
    // Example: a part of 0.2 against a whole of 0.5 gives 0.4; a whole of 0 gives 0 instead of
    // dividing.
    auto one = [](float p, float w) { return w > 0.0f ? p / w : 0.0f; };
    return {one(part.x, whole.x), one(part.y, whole.y), one(part.z, whole.z)};
}

void setResult(LightingContext& context, const Vector& color, const Vector& transparency,
               const Vector& alpha, const Vector& fourth) {
    context.resultColor = color;
    context.resultTransparency = transparency;
    context.resultAlpha = alpha;
    context.resultFourth = fourth;
}

} // namespace

void FastSSSBSDF::init(SkeletonTexmap* mtl, LightingContext* context) {
    material = mtl;
    const SSSRenderCache& cache = mtl->cache();
    // Layer colours at this shade point; without a context the cache's base colours are used and
    // no maps are evaluated.
    const LayerColors c = shadeLayerColors(cache, context ? context->hostShadeContext() : nullptr);
    s = c.shallow;
    dPrime = c.deep;
    bPrime = c.back;
    active = 1;
    if (context) {
        // A primary shade outside the light loop at diffuse depth 0 makes the BSDF inactive, so
        // eval returns black there; the settings' global switch makes it active regardless.
        if (!(context->flags & kRayFlagsLightLoop) && context->diffuseDepth <= 0 &&
            (context->flags & kRayFlagPrimaryShade))
            active = 0;
        if (context->settings().globalSwitch)
            active = 1;
    }
    // The diffuse lobe uses s + d', so b' never reaches the light loop through eval.
    diffuseColor = s + dPrime;
    roughness = cache.roughness;
    lightSamplingFlag = context ? context->lightSamplingQuery() : 0;
    serveAllKinds = 0;
}

Vector FastSSSBSDF::eval(LightingContext& context, const Vector& lightDir, Vector& lightColor,
                         Vector& secondColor, float lightWeight, int flags) {
    if (!active)
        return Vector();
    return DiffuseBRDF_roughness::eval(context, lightDir, lightColor, secondColor, lightWeight,
                                       flags);
}

QUtils::BRDFSampler* FastSSSBSDF::getBRDF(int kind) {
    // Unlike the base class, serveAllKinds is ignored: every kind except 1 gets this object.
    return kind == 1 ? nullptr : this;
}

void FastSSSBSDF::shade(LightingContext& context, int flag) {
    const Vector opaque(1.0f, 1.0f, 1.0f);
    // A mean path weight below 1e-6, or a ray flagged no-SSS, ends the shade with black colour and
    // opaque alpha, skipping both paths and the channel writes.
    if (mean(context.pathWeight) < 1e-6f || (context.flags & kRayFlagNoSSS)) {
        setResult(context, Vector(), Vector(), opaque, Vector());
        return;
    }
    const Vector color = material->cache().algorithm == kAlgorithmFast ? fastPath(context, flag)
                                                                       : naivePath(context);
    setResult(context, color, Vector(), opaque, Vector());
    // Each entry of the material's renderChannels is used as a channel index, and each receives
    // the same final colour.
    if (QUtils::RenderChannelWriter* writer = context.channelWriter) {
        const GrowableArray& channels = material->renderChannels();
        for (int i = 0; i < channels.count(); ++i)
            writer->writeChannel(int(channels.at(i)), color);
    }
}

Vector FastSSSBSDF::fastPath(LightingContext& context, int flag) {
    const SSSRenderCache& cache = material->cache();
    // When both layers are nearly black there is nothing to scatter, and no diffuse shade is
    // written either.
    if (0.5f * (mean(s) + mean(dPrime)) < 1e-6f)
        return Vector();

    Vector a;
    // Secondary means a diffuse depth above 0 or the secondary flag; only primary points get the
    // diffuse term a and the traced back-scatter.
    const bool secondary = context.diffuseDepth > 0 || (context.flags & kRayFlagSecondary);
    if (!secondary) {
        setResult(context, Vector(), Vector(1.0f, 1.0f, 1.0f), Vector(), Vector(1.0f, 1.0f, 1.0f));
        if (context.channelWriter)
            context.channelWriter->writeInteger(1);
        // a takes the base class's diffuse shade: s + d' times the indirect light when flag is
        // set, black otherwise.
        DiffuseBRDF_roughness::shade(context, flag);
        a = context.resultColor;
    }

    IrradianceMap* surface = lightMapAt(context, material->surfaceLightMap().mapIndex);
    IrradianceMap* back = lightMapAt(context, material->backLightMap().mapIndex);
    // An inactive BSDF with a surface map reads the light maps; an active one, or one with no
    // surface map, falls through to the traced back-scatter below.
    if (!active && surface) {
        const Vector diffuse = s + dPrime;
        const bool lightMapPass = context.rayKind == kRayTypeLightMapPass &&
                                  (context.flags & kRayFlagPrimaryShade) &&
                                  !(context.flags & kRayFlagSecondary);
        // In the light-map pre-pass, the whole diffuse colour is looked up once with the shallow
        // radius, and back-scatter is added only for a primary point with sssNesting 0.
        if (lightMapPass) {
            if (!context.exitFlag) {
                SSSLightMapSampler sampler(flag, &context, cache.shallowRadius, diffuse,
                                           cache.roughness);
                a = a + lookup(surface, context, sampler, diffuse);
            }
            if (back && mean(bPrime) > 0.001f && context.sssNesting == 0 && !secondary) {
                SSSBackScatterSampler sampler(flag, &context, cache.backRadius,
                                              cache.backscatterDepth, bPrime, cache.roughness);
                a = a + lookup(back, context, sampler, bPrime);
            }
            return a;
        }
        // Outside the pre-pass, shallow and deep are looked up separately, each with its own
        // radius, then scaled by its share of s + d'. Example: with s = 0.2 and d' = 0.3 in one
        // component, the shares are 0.4 and 0.6.
        if (mean(s) > 0.001f && !context.exitFlag) {
            SSSLightMapSampler sampler(flag, &context, cache.shallowRadius, diffuse,
                                       cache.roughness);
            a = a + mul(lookup(surface, context, sampler, s), share(s, diffuse));
        }
        if (mean(dPrime) > 0.001f) {
            SSSLightMapSampler sampler(flag, &context, cache.deepRadius, diffuse, cache.roughness);
            a = a + mul(lookup(surface, context, sampler, dPrime), share(dPrime, diffuse));
        }
        // This branch adds back-scatter without the pre-pass branch's limits on nesting and
        // primary points.
        if (back && mean(bPrime) > 0.001f) {
            SSSBackScatterSampler sampler(flag, &context, cache.backRadius, cache.backscatterDepth,
                                          bPrime, cache.roughness);
            a = a + lookup(back, context, sampler, bPrime);
        }
        return a;
    }

    // An active BSDF, or no surface map: the back-scatter traced here, for primary points.
    if (secondary)
        return a;
    // Without light maps the back-scatter is computed directly as one sample, with no lookup.
    SSSBackScatterSampler sampler(flag, &context, cache.backRadius, cache.backscatterDepth, bPrime,
                                  cache.roughness);
    Vector backScatter;
    sampler.computeSample(backScatter, &context, 0.0f, nullptr);
    return a + backScatter;
}

Vector FastSSSBSDF::naivePath(LightingContext& context) {
    const SSSRenderCache& cache = material->cache();
    // Example: deep radius 2 and trace depth 3 give a probe length of 6, and the probe ray reaches
    // 12.
    const float probeLength = cache.deepRadius * cache.traceDepth;
    // No depth to scatter in: the disc and its remapping would be 0/0.
    if (!(cache.deepRadius > 0.0f) || !(probeLength > 0.0f))
        return Vector();
    // The child context carries the probe and the samples. It is released at the end; if creation
    // fails, the result is black.
    LightingContext* child =
        context.makeChild(2, Vector(0.9f, 0.9f, 0.9f), 0x1000, context.contextColor);
    if (!child)
        return Vector();
    for (float& f : child->childResult)
        f = 0.0f;

    const Vector p = context.hitPoint();
    const Vector n = context.normal();
    // The probe runs from the hit point straight into the surface, along -n, and skips the
    // primitive being shaded so it does not find itself at distance 0.
    child->ray.setRay(p, -n, 0.0, 2.0 * double(probeLength), context.ray.time);
    context.skipCurrentPrimitive(child->ray, 0.0);
    float m = probeLength;
    int probeHitId = -1;
    if (child->traceRay()) {
        // The thickness m is half the distance to the far side, capped at the probe length.
        // Example: a hit at 4 with a probe length of 6 gives m = 2; a miss keeps m = 6.
        m = std::min(probeLength, float(child->ray.bestDistance * 0.5));
        probeHitId = child->ray.hitId;
    }

    // The pre-pass and single-sample rays take one sample; all others take a count derived from
    // the cache's subdivs.
    const int count =
        context.rayKind == kRayTypeLightMapPass || (context.flags & kRayFlagSingleSample)
            ? 1
            : naiveSampleCount(cache.subdivs);
    FastSSSSampler sampler(material, p, n, m, probeHitId);
    Vector out;
    context.adaptiveSample(out, sampler, *child, count, kNaiveSamplePattern);
    child->release();
    return out;
}
