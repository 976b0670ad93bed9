#pragma once
// A shading context as lights and BRDFs see it: the hit of QuonContext plus the state and the
// core operations that direct light and photon emission use (child contexts for light
// sampling, the settings' sampler and its random numbers, shadow and photon rays, indirect
// light, the light-sampling query). The core implements the operations.
#include "platform/quon/QuonContext.h"

namespace QUtils {

class AdaptiveColorSampler;

// The render settings' switches that lights read.
struct LightingSettings {
    int motionBlurOn = 0;
    int furtherSwitch1 = 0;
    int furtherSwitch2 = 0;
};

class LightingContext : public QuonContext {
public:
    virtual ~LightingContext() = default;

    // Renderer bits of the context (0x10, 0x100 among them) and the kind of its ray.
    int flags = 0;
    int rayKind = 0;
    // The shadow switch of the host shade context this context carries.
    int shadowsOn = 1;
    // The word naming the object being shaded, handed to shadow rays.
    int currentObject = 0;
    // The colour triple the context holds.
    Vector contextColor;
    // Result record: result colour, transparency, alpha and a fourth colour.
    Vector resultColor, resultTransparency, resultAlpha, resultFourth;
    // Six result floats a child context keeps from its previous use.
    float childResult[6] = {0, 0, 0, 0, 0, 0};
    // Occlusion colour left by the last shadow ray traced in this context.
    Vector occlusion;
    // Power of the photon last launched from this context.
    Vector photonColor;

    virtual const LightingSettings& settings() const = 0;

    // A child context for light sampling; given back with release().
    virtual LightingContext* makeChild(int kind, const Vector& weight, int childFlags,
                                       const Vector& triple) = 0;
    virtual void registerLight(void* lightDescriptor) = 0;
    virtual void release() = 0;

    // The settings' adaptive sampler: calls sampler.sample() for `count` samples, traced in
    // `child`, then scaleResult(); the sampled light is left in `out`.
    virtual void adaptiveSample(Vector& out, AdaptiveColorSampler& sampler, LightingContext& child,
                                int count, int key) = 0;
    // A value in [0, 1) from the settings' sampler for this context.
    virtual float random(int dimension) = 0;

    // Traces a shadow ray; leaves the occlusion colour in `occlusion` and may change the last
    // float of `result`.
    virtual void traceShadow(float result[4], const Vector& origin, const Vector& direction,
                             double minDistance, double maxDistance, int currentObjectWord) = 0;

    // Photon contexts: a value in [0, 1), and the launch of one photon.
    virtual float photonRandom() = 0;
    virtual void launchPhoton(double a, double b, const Vector& origin, const Vector& direction,
                              int c, double time, double d, double maxDistance, int e,
                              const Vector& color) = 0;

    virtual void indirectLight(Vector& out) = 0;
    // Nonzero: BRDFs weight light samples for light sampling.
    virtual int lightSamplingQuery() = 0;
};

} // namespace QUtils
