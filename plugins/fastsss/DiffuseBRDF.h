#pragma once
// A rough diffuse BRDF: colour, roughness r in [0, 1) and the lobe 0.5 (2 - r) c^(1 - r). The
// SSS material's BSDF extends it, and its samplers light exit and map points with one built on
// the stack.
#include "plugins/common/DefaultBRDF.h"

namespace QUtils {

class DiffuseBRDF_roughness : public DefaultBRDFSampler {
public:
    DiffuseBRDF_roughness() = default;
    DiffuseBRDF_roughness(const Vector& color, float roughness, int lightSampling)
        : diffuseColor(color), lightSamplingFlag(lightSampling), roughness(roughness) {}

    // The light times the diffuse colour, component by component; the argument is cleared.
    Vector filterLight(Vector& lightColor) override;
    // With bit 0 of flags: the lobe at c = max(0, L . N) (times the light-sampling weight for
    // w = lightWeight when the flag is set) times the light and the diffuse colour; else black.
    // Both colours are cleared.
    Vector eval(LightingContext& context, const Vector& lightDir, Vector& lightColor,
                Vector& secondColor, float lightWeight, int flags) override;
    // flag != 0: the diffuse colour times the context's indirect light; else black.
    // Transparency and the fourth colour black, alpha white.
    void shade(LightingContext& context, int flag) override;
    // This object for kind 0, or for any kind when serve-all is set; else none.
    BRDFSampler* getBRDF(int kind) override;

    Vector diffuseColor;
    int lightSamplingFlag = 0;
    float roughness = 0.0f;
    int serveAllKinds = 0;

protected:
    // The reflected light of one light sample, as eval answers it with bit 0 set.
    Vector reflected(LightingContext& context, const Vector& lightDir, const Vector& lightColor,
                     float lightWeight) const;
};

// Writes the plain result of a diffuse shade into the context: colour, transparency black,
// alpha white, fourth colour black.
void setOpaqueResult(LightingContext& context, const Vector& color);

} // namespace QUtils
