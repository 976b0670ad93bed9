#pragma once
// Direct light and photons of the sun at render time. The sun is a cone of directions of
// cosine radius cosR around the model's sun direction: direct light samples the cone with the
// renderer's adaptive sampler and shadow rays, photons leave a disc in front of the sun.
#include "plugins/sky/SunSkyModel.h"
#include "standins/quon/LightingContext.h"
#include "standins/quon/ShadingInterfaces.h"

namespace QUtils {

// Called with the child context that direct light samples in, before sampling starts.
class SunSkySetupContextProc {
public:
    virtual void setupContext(LightingContext& child) = 0;

protected:
    ~SunSkySetupContextProc() = default;
};

// One direct-light evaluation's per-sample function; lives on the stack of that evaluation.
class SunSampler final : public AdaptiveColorSampler {
public:
    Vector origin;       // shadow-ray origin
    Vector sunDirection; // d
    Vector color;        // 2 x the sun light colour
    float coneCosine = 1.0f;
    float lightWeight = 1e18f;
    BRDFSampler* brdf = nullptr;
    int flags = 3;
    int shadows = 1;
    Vector basis[3]; // b1, b2, d

    // The BRDF's answer for one direction of the cone (u picks its angle from the axis, a
    // random number of `sampling` its turn), shadowed by a ray traced in `sampling`.
    Vector sample(LightingContext& shading, LightingContext& sampling, float u,
                  int unused) override;
    // Forwarded to the BRDF's one-argument hook.
    void scaleResult(float factor) override;
};

// The direction of the sun's cone for the pair (u, e): cos(theta) = (1 - cosR) u + cosR,
// phi = 2 pi e, around d with the basis b1, b2.
Vector sunConeDirection(const Vector& b1, const Vector& b2, const Vector& d, float cosR, float u,
                        float e);

// The light weight of the cone: 1 / (1 - cosR), or 1e18 for a point-like or invisible sun.
float sunLightWeight(float cosR, int invisible);

// The sun's direct light at the shade point of `context` through `brdf`: black when the whole
// sun is below the surface or the model is empty. `shadows` switches shadow rays on; `setup`,
// when given, sees the child context before sampling. The sample count is the square of the
// shadow subdivs, which count as 0 below 0 and as 1000 (the parameter's limit) above it.
Vector sunDirectLight(const SunSkyModelHolder& model, LightingContext& context, BRDFSampler& brdf,
                      int shadows, SunSkySetupContextProc* setup);

// Launches one photon of the sun through the photon context, with power scale s.
void emitSunPhoton(const SunSkyModelHolder& model, LightingContext& photon, float powerScale);

// Gives the renderer's physical values in display units.
class PhysicalScale {
public:
    virtual float scalePhysical(float value) const = 0;

protected:
    ~PhysicalScale() = default;
};

// With the photometric scale flag set, the sun's intensity multiplier becomes pi times itself in
// display units: through the tone operator's scaling when there is one, else divided by 1500.
void applySunPhotometricScale(SunSkyParams& params, const PhysicalScale* toneOperator);

} // namespace QUtils
