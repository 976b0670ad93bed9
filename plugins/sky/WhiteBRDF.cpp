/*
 * Lights a shade point with a white diffuse BRDF. filterLight hands the light colour back and
 * clears its argument, eval weighs each sun direction by its cosine, and shade writes only
 * indirect light.
 */
#include "plugins/sky/WhiteBRDF.h"

#include <algorithm>

namespace QUtils {

Vector WhiteBRDF::filterLight(Vector& lightColor) {
    Vector filtered = lightColor;
    lightColor = Vector();
    return filtered;
}

Vector WhiteBRDF::eval(LightingContext& context, const Vector& lightDir, Vector& lightColor,
                       Vector& secondColor, float lightWeight, int flags) {
    float c = std::max(0.0f, dot(lightDir, context.normal()));
    Vector result;
    if (flags & 1) {
        if (context.lightSamplingQuery() != 0) {
            float w2 = lightWeight * lightWeight;
            // Applied only when the context answers its light-sampling query. Example: weight 2
            // and c = 1 give 1 × 4 / (4 + 4) = 0.5, while a very large weight leaves c nearly
            // unchanged.
            c *= w2 / ((2.0f * c) * (2.0f * c) + w2);
        }
        result = c * lightColor;
    }
    lightColor = Vector();
    secondColor = Vector();
    return result;
}

void WhiteBRDF::shade(LightingContext& context, int flag) {
    Vector color;
    if (flag != 0)
        context.indirectLight(color);
    context.resultColor = color;
    context.resultTransparency = Vector();
    context.resultAlpha = Vector(1.0f, 1.0f, 1.0f);
    context.resultFourth = Vector();
}

BRDFSampler* WhiteBRDF::getBRDF(int kind) {
    return kind == 0 ? this : nullptr;
}

} // namespace QUtils
