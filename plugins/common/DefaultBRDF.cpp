/*
 * Out-of-line defaults: the context's colour, filterLight2 forwarding to filterLight, and opacity
 * derived from getTransparency.
 */
#include "plugins/common/DefaultBRDF.h"

#include <algorithm>

namespace QUtils {

Vector DefaultBRDFSampler::getContextColor(LightingContext& context) {
    return context.contextColor;
}

Vector DefaultBRDFSampler::filterLight2(Vector& lightColor) {
    return filterLight(lightColor);
}

Vector DefaultBRDFSampler::getOpacity(void* arg, void*) {
    Vector t = getTransparency(arg);
    // Clamped per channel: transparency (0.25, 1, 1.5) gives opacity (0.75, 0, 0).
    return {std::max(0.0f, 1.0f - t.x), std::max(0.0f, 1.0f - t.y), std::max(0.0f, 1.0f - t.z)};
}

} // namespace QUtils
