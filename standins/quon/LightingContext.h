#pragma once
// A shading context as lights, BRDFs and materials see it: the hit of QuonContext plus the
// state and the core operations that shading uses (tracing a ray from the context, setting it
// up at a hit, child contexts for light sampling and for rays that continue through a surface,
// direct and indirect light for a BRDF, the forward trace, the settings' sampler and its
// random numbers, shadow and photon rays, the light-sampling query). The core implements the
// operations (RenderContext in the host-integration library is the renderer's own).
#include "standins/quon/QuonContext.h"

class ShadeContext;

namespace QUtils {

class AdaptiveColorSampler;
class BRDFSampler;
class RenderChannelWriter;

// The ray kind of the light-map pre-pass's camera rays.
inline constexpr int kLightMapPassRayKind = 3;

// The render settings' switches that shading reads.
struct LightingSettings {
    int motionBlurOn = 0;
    int furtherSwitch1 = 0;
    int furtherSwitch2 = 0;
    // The renderer's global switch: materials that keep their BRDF out of the light loop on
    // some rays take part on every ray while it is on.
    int globalSwitch = 0;
};

class LightingContext : public QuonContext {
public:
    LightingContext() = default;
    LightingContext(const LightingContext&) = default;
    LightingContext& operator=(const LightingContext&) = default;
    ~LightingContext() override = default;

    LightingContext* lightingContext() override { return this; }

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
    // Set by setupAtHit() where the ray leaves the object it travelled in (it meets the
    // surface from the back).
    int exitFlag = 0;
    // How many sub-surface evaluations this context lies inside.
    int sssNesting = 0;
    // The weight of the path up to this point (three factors).
    Vector pathWeight{1.0f, 1.0f, 1.0f};
    // Diffuse bounces before this point (0 for the first hit of a camera ray).
    int diffuseDepth = 0;
    // Where shading writes render-channel values at this point; null when none is rendered.
    RenderChannelWriter* channelWriter = nullptr;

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

    // Traces this context's ray record (prepared with setRay and, to leave a surface, the skip
    // fields; see skipCurrentPrimitive) through the ray server; 1 when it hits. The hit stays
    // in the record (distance, primitive, hit id) until setupAtHit() moves the context there.
    virtual int traceRay() = 0;
    // Moves the context to the hit of its ray record: hit point, normals (the shading normal
    // as the primitive gives it), the shade record, the exit flag and the host shade context.
    virtual void setupAtHit() = 0;
    // A child context whose ray continues this context's ray beyond its hit: same origin and
    // direction, starting at the current hit distance, skipping the current primitive, with
    // this context's flags plus extraFlags and an SSS nesting counter one higher. Not traced
    // yet; given back with release().
    virtual LightingContext* continueThrough(int extraFlags) = 0;
    // The direct light of every light of the scene at this context's point through the BRDF
    // (each light's samples pass the BRDF's eval; shadow rays through the ray server).
    virtual Vector directLight(BRDFSampler& brdf) = 0;
    // What the renderer does for a BSDF's forward trace: continues the ray beyond this hit and
    // shades what it reaches (the environment when nothing) into this context's result record;
    // indirect nonzero lets that shading gather indirect light.
    virtual void traceForward(int indirect) = 0;
    // The host's shading context of this point (texture maps evaluate at it); null when none.
    virtual ShadeContext* hostShadeContext() = 0;

    // Lets `r` leave the surface of the current hit: hits on the current primitive nearer than
    // startDistance (plus the server's tolerance) are skipped.
    void skipCurrentPrimitive(RayHitRecord& r, double startDistance) const {
        r.skipId = shade.hitId;
        r.skipDistance = startDistance;
    }
};

} // namespace QUtils
