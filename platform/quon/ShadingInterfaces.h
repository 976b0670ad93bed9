#pragma once
// The shading interfaces the renderer core calls on the plug-ins' objects: a BRDF with its
// second, BSDF face, and a per-sample colour function for the core's adaptive sampler. The
// classes hold no data; implementations keep their state in the derived class. Colours are
// three floats (red, green, blue) in a QUtils::Vector.
#include "platform/quon/QuonMath.h"

namespace QUtils {

class LightingContext;

// Fifteen operations in this slot order; the unnamed ones are the renderer's hooks and queries.
class BRDFSampler {
public:
    // 0: the light filtered by the BRDF's colour; the argument is then cleared.
    virtual Vector filterLight(Vector& lightColor) = 0;
    // 1: the colour triple the context holds.
    virtual Vector getContextColor(LightingContext& context) = 0;
    // 2: the same as slot 0.
    virtual Vector filterLight2(Vector& lightColor) = 0;
    // 3: reflected light for one light sample; bit 0 of flags asks for the diffuse part. Both
    // colour arguments are cleared afterwards.
    virtual Vector eval(LightingContext& context, const Vector& lightDir, Vector& lightColor,
                        Vector& secondColor, float lightWeight, int flags) = 0;
    virtual void hook4(float factor) = 0;
    virtual void hook5(void* arg) = 0;
    virtual int query6() = 0;
    // 7: writes the shading result into the context's result record.
    virtual void shade(LightingContext& context, int flag) = 0;
    virtual int query8(void* a, void* b) = 0;
    virtual Vector getTransparency(void* arg) = 0;
    virtual Vector copyColor(void* arg, const Vector& color) = 0;
    virtual Vector getOpacity(void* arg, void* b) = 0;
    virtual int query12(void* a, void* b, void* c) = 0;
    virtual double query13(int a, int b, int c, int d) = 0;
    virtual int query14() = 0;

protected:
    ~BRDFSampler() = default;
};

// The second face of a BRDF object, one pointer behind the first.
class BSDFSampler {
public:
    // The BRDF that serves the given kind, or null.
    virtual BRDFSampler* getBRDF(int kind) = 0;
    // Supplied by the renderer core; no plug-in overrides it.
    virtual void traceBSDFForward(LightingContext&, int) {}

protected:
    ~BSDFSampler() = default;
};

// Handed to the core's adaptive sampler: sample() once per sample, scaleResult() on the sum.
class AdaptiveColorSampler {
public:
    // One stochastic sample at `shading`, traced in `sampling` (which also gives random
    // numbers); u lies in [0, 1).
    virtual Vector sample(LightingContext& shading, LightingContext& sampling, float u,
                          int unused) = 0;
    virtual void scaleResult(float factor) = 0;

protected:
    ~AdaptiveColorSampler() = default;
};

} // namespace QUtils
