#pragma once
// A white, purely diffuse BRDF with no data of its own: the host's shading path uses it to
// compute the sun's direct light when no renderer material supplies a BRDF.
#include "plugins/common/DefaultBRDF.h"

namespace QUtils {

class WhiteBRDF final : public DefaultBRDFSampler {
public:
    // The light itself; the argument is cleared.
    Vector filterLight(Vector& lightColor) override;
    // c = max(0, L . N), times w^2 / ((2c)^2 + w^2) when the context samples lights; with bit 0
    // of flags the result is c times the light colour, else black. Both colours are cleared.
    Vector eval(LightingContext& context, const Vector& lightDir, Vector& lightColor,
                Vector& secondColor, float lightWeight, int flags) override;
    // The result colour is the context's indirect light (black with flag 0); transparency and
    // the fourth colour black, alpha white.
    void shade(LightingContext& context, int flag) override;
    // This object for kind 0, null otherwise.
    BRDFSampler* getBRDF(int kind) override;
};

} // namespace QUtils
