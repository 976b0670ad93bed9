/*
 * Computes one light-map sample for each of the two samplers and packs the colour as RGBE into the
 * irradiance sample when one is given. The surface sampler shades the caller's lighting context in
 * place, saving and restoring its flags and nesting count around the work. The back-scatter
 * sampler asks the context for a child that continues through the surface and traces it. It lights
 * the exit point only while the back-scatter weight is positive, then releases the child.
 */
#include "plugins/fastsss/SSSLightMapSamplers.h"

#include "irradiance/IrradianceSample.h"
#include "plugins/fastsss/DiffuseBRDF.h"
#include "plugins/fastsss/SSSShading.h"
#include "standins/quon/RenderChannelWriter.h"

using QUtils::LightingContext;
using QUtils::Vector;

namespace {

// A null sample is skipped, so a colour can be computed without being stored.
void store(IrradianceSample* sample, const Vector& c) {
    if (sample)
        sample->color = packRGBE(c.x, c.y, c.z);
}

} // namespace

Vector& SSSLightMapSampler::computeSample(Vector& out, QUtils::QuonContext*, float,
                                          IrradianceSample* sample) {
    out = Vector();
    // Without a lighting context the sample is black, and it is still stored.
    if (!context) {
        store(sample, out);
        return out;
    }
    LightingContext& ctx = *context;
    QUtils::DiffuseBRDF_roughness brdf(color, roughness, ctx.lightSamplingQuery());
    // The flags and nesting count are changed for the nested shading and restored before storing,
    // so the caller's context leaves as it came in.
    const int oldFlags = ctx.flags;
    ctx.flags |= kLightMapSampleFlags;
    ++ctx.sssNesting;
    out = ctx.directLight(brdf);
    Vector indirectLight;
    // With the switch off, indirectLight stays zero, so the opaque result is black and only direct
    // light counts.
    if (indirect)
        ctx.indirectLight(indirectLight);
    // setOpaqueResult writes into ctx.resultColor, which the next line adds to the direct light.
    QUtils::setOpaqueResult(ctx, fastsss::mul(color, indirectLight));
    out = out + ctx.resultColor;
    --ctx.sssNesting;
    ctx.flags = oldFlags;
    store(sample, out);
    return out;
}

Vector& SSSBackScatterSampler::computeSample(Vector& out, QUtils::QuonContext*, float,
                                             IrradianceSample* sample) {
    out = Vector();
    LightingContext* child = context ? context->continueThrough(kLightMapSampleFlags) : nullptr;
    if (!child) {
        store(sample, out);
        return out;
    }
    if (child->traceRay()) {
        // This is the hit distance minus the ray's start, scaled by the length of the parent ray's
        // direction. For example, bestDistance 3, tMin 1 and a direction of length 2 give 4; with
        // depth 8 the weight is 0.5.
        const float inside = float(child->ray.bestDistance - child->ray.tMin) *
                             QUtils::length(context->ray.direction);
        const float weight = fastsss::backScatterWeight(inside, depth);
        if (weight > 0.0f) {
            child->setupAtHit();
            if (child->exitFlag) {
                QUtils::DiffuseBRDF_roughness brdf(color, roughness, child->lightSamplingQuery());
                const Vector direct = child->directLight(brdf);
                // The child's result fields are reset before the forward trace, so what
                // resultColor holds afterwards comes from that trace alone.
                child->resultColor = Vector();
                child->resultTransparency = Vector(1.0f, 1.0f, 1.0f);
                child->resultAlpha = Vector();
                child->resultFourth = Vector(1.0f, 1.0f, 1.0f);
                if (child->channelWriter)
                    child->channelWriter->writeInteger(1);
                static_cast<QUtils::BSDFSampler&>(brdf).traceBSDFForward(*child, indirect);
                out = (direct + child->resultColor) * weight;
            }
        }
    }
    // The child is released on every path once obtained, whether it hit or not.
    child->release();
    store(sample, out);
    return out;
}
