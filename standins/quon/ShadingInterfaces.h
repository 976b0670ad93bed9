#pragma once
// The shading interfaces the renderer core calls on the plug-ins' objects: a BRDF with its
// second, BSDF face, a per-sample colour function for the core's adaptive sampler, the sampler
// an irradiance map calls for the samples it lacks, and the owner of a map that the core
// creates, fills in its light-map pre-pass, builds and deletes. The classes hold no data;
// implementations keep their state in the derived class. Colours are three floats (red, green,
// blue) in a QUtils::Vector.
#include "standins/quon/QuonMath.h"

class IrradianceMap;
struct IrradianceSample;

namespace QUtils {

class LightingContext;
class QuonContext;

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
    // Supplied by the renderer core; no plug-in overrides it. Continues the context's ray
    // beyond its hit and shades what it reaches into the context's result (indirect: nonzero
    // lets that shading gather indirect light).
    virtual void traceBSDFForward(LightingContext& context, int indirect);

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

// Computes the samples an irradiance map lacks; handed to IrradianceMap::lookup.
class IrradianceSampler {
public:
    // Leaves the lighting of the point in `color` and answers it; with a record, also stores
    // the colour packed (RGBEColor) in the record's colour field. The core's map passes the
    // lookup's context and value, and a record whose position, normal and radius are those of
    // the new sample. The call may trace rays that look up the same map again.
    virtual Vector& computeSample(Vector& color, QuonContext* context, float value,
                                  IrradianceSample* sample) = 0;
    // The world-space radius within which the map may interpolate for this sampler.
    virtual float getRadius() = 0;

protected:
    ~IrradianceSampler() = default;
};

// What the core hands buildMap: the map first.
struct IrradianceMapHolder {
    IrradianceMap* map = nullptr;
    int index = -1;
};

// The owner of a map that the renderer core keeps: registered at render begin, then the core
// creates the map, fills it in the light-map pre-pass, builds it and, at render end, deletes
// it, all through these five operations (called outside the per-sample work).
class IrradianceMapOwner {
public:
    // 0: a new map with its parameters set (argument unused).
    virtual IrradianceMap* createMap(void* unused) = 0;
    // 1: destroys a map made by createMap.
    virtual void deleteMap(IrradianceMap* map) = 0;
    // 2, 3: the renderer's hooks; they do nothing.
    virtual void hook2(void*, void*) {}
    virtual void hook3(void*, void*) {}
    // 4: builds the map in holder->map (flags 0x7fff).
    virtual void buildMap(IrradianceMapHolder* holder) = 0;

protected:
    ~IrradianceMapOwner() = default;
};

} // namespace QUtils
