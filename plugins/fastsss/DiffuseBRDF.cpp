/*
 * Implements the rough diffuse BRDF. filterLight and reflected multiply the light by the diffuse
 * colour. eval runs reflected only when bit 0 of its flags is set, and it always clears the
 * caller's colours. shade writes the indirect term through setOpaqueResult. getBRDF hands the
 * object out as a sampler. The lobe shape and the light-sampling weight come from the fastsss
 * shading helpers.
 */
#include "plugins/fastsss/DiffuseBRDF.h"

#include <algorithm>

#include "plugins/fastsss/SSSShading.h"

namespace QUtils {

Vector DiffuseBRDF_roughness::filterLight(Vector& lightColor) {
    const Vector filtered = fastsss::mul(lightColor, diffuseColor);
    lightColor = Vector();
    return filtered;
}

Vector DiffuseBRDF_roughness::reflected(LightingContext& context, const Vector& lightDir,
                                        const Vector& lightColor, float lightWeight) const {
    const float c = std::max(0.0f, dot(lightDir, context.normal()));
    // Once clamped, light at or below the horizon gives c = 0, which adds nothing, and the lobe is
    // not evaluated.
    if (!(c > 0.0f))
        return Vector();
    float f = fastsss::roughDiffuseLobe(c, roughness);
    if (lightSamplingFlag)
        f *= fastsss::lightSamplingWeight(c, lightWeight);
    return f * fastsss::mul(lightColor, diffuseColor);
}

Vector DiffuseBRDF_roughness::eval(LightingContext& context, const Vector& lightDir,
                                   Vector& lightColor, Vector& secondColor, float lightWeight,
                                   int flags) {
    Vector result;
    if (flags & 1)
        result = reflected(context, lightDir, lightColor, lightWeight);
    // Both colours are cleared whether or not bit 0 was set, so the caller's light and second
    // colour are black after every call.
    lightColor = Vector();
    secondColor = Vector();
    return result;
}

void DiffuseBRDF_roughness::shade(LightingContext& context, int flag) {
    Vector indirect;
    // With flag 0, indirect stays black, so the written colour is black too.
    if (flag != 0)
        context.indirectLight(indirect);
    setOpaqueResult(context, fastsss::mul(diffuseColor, indirect));
}

BRDFSampler* DiffuseBRDF_roughness::getBRDF(int kind) {
    // serveAllKinds widens the answer to every kind; FastSSSBSDF overrides this and ignores it.
    return kind == 0 || serveAllKinds ? this : nullptr;
}

void setOpaqueResult(LightingContext& context, const Vector& color) {
    context.resultColor = color;
    context.resultTransparency = Vector();
    context.resultAlpha = Vector(1.0f, 1.0f, 1.0f);
    context.resultFourth = Vector();
}

} // namespace QUtils
