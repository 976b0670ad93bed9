#pragma once
// The BSDF of one shade point on the SSS material: a rough diffuse BRDF in the colour s + d'
// plus the three layer colours of the sub-surface model. Its shade computes the sub-surface
// light by the Fast path (lookups in the material's light maps) or the Naive path (disc samples
// through the object), chosen by the material's `algorithm`. As a plain diffuse BRDF it answers
// the renderer's light loop while it is active (secondary rays).
//
// The material pools these objects per render thread (plugins/fastsss/BSDFPool.h); an object
// reads the material's render cache, which does not change during a render, without a lock.
#include "plugins/fastsss/DiffuseBRDF.h"
#include "plugins/fastsss/SSSShading.h"

class SkeletonTexmap;

// Ray flags the BSDF reacts to (their meaning is the renderer's).
inline constexpr int kRayFlagPrimaryShade = 0x1;
inline constexpr int kRayFlagNoSSS = 0x100;
inline constexpr int kRayFlagSecondary = 0x10;
inline constexpr int kRayFlagSingleSample = 0x20;
inline constexpr int kRayFlagsLightLoop = 0x41030;
// The ray type of the light-map pre-pass.
inline constexpr int kRayTypeLightMapPass = 3;

class FastSSSBSDF : public QUtils::DiffuseBRDF_roughness {
public:
    // Sets the BSDF up for the shade point of the context (none: the base colours, no maps).
    void init(SkeletonTexmap* mtl, QUtils::LightingContext* context);

    // Black, with both colours left as they are, while inactive; else the diffuse BRDF's.
    QUtils::Vector eval(QUtils::LightingContext& context, const QUtils::Vector& lightDir,
                        QUtils::Vector& lightColor, QUtils::Vector& secondColor, float lightWeight,
                        int flags) override;
    // The sub-surface light of the point into the context's result, written to the material's
    // render channels too.
    void shade(QUtils::LightingContext& context, int flag) override;
    // None for kind 1, this object otherwise.
    QUtils::BRDFSampler* getBRDF(int kind) override;

    // The two paths (exposed for tests): the colour each gives at the context.
    QUtils::Vector fastPath(QUtils::LightingContext& context, int flag);
    QUtils::Vector naivePath(QUtils::LightingContext& context);

    SkeletonTexmap* material = nullptr;
    QUtils::Vector s;
    // d' and b': the deep and back colours attenuated by the layers above them.
    QUtils::Vector dPrime;
    QUtils::Vector bPrime;
    // Whether eval answers light.
    int active = 1;
    // The link of the per-thread free list.
    FastSSSBSDF* next = nullptr;
};

namespace QUtils {

// The renderer's cached form of a BSDF class; it adds nothing of its own.
template <class T> class CachedBRDF final : public T {};

} // namespace QUtils
