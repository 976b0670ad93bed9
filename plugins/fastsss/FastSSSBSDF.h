#pragma once
// The BSDF of one shade point on the SSS material: a rough diffuse BRDF in the colour s + d'
// plus the three layer colours of the sub-surface model. Its shade computes the sub-surface
// light by the Fast path (lookups in the material's light maps) or the Naive path (disc samples
// through the object), chosen by the material's `algorithm`. As a plain diffuse BRDF it answers
// the renderer's light loop while it is active (secondary rays).
//
// The material pools these objects per render thread (plugins/fastsss/BSDFPool.h).
#include "plugins/fastsss/DiffuseBRDF.h"
#include "plugins/fastsss/SSSShading.h"

class SkeletonTexmap;

class FastSSSBSDF : public QUtils::DiffuseBRDF_roughness {
public:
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
