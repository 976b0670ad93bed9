#pragma once
// The Naive path's disc sampler, handed to the renderer's adaptive sampler once per shade
// point. Each sample picks the shallow or the deep layer, a point on a disc around the shading
// point in that layer's radius (remapped by the bias), traces a ray from inside the object
// (the shading point pushed in by the probed thickness) towards it, and lights the exit point
// with a rough diffuse BRDF in the layer's colour.
#include "plugins/fastsss/DiffuseBRDF.h"
#include "standins/quon/ShadingInterfaces.h"

class SkeletonTexmap;

// The sample pattern the Naive path asks the adaptive sampler for.
inline constexpr int kNaiveSamplePattern = 16393302;

class FastSSSSampler final : public QUtils::AdaptiveColorSampler {
public:
    // thickness: the probed disc radius scale m; probeHitId: the renderer id the probe ray
    // hit (-1: none), which the sample rays leave.
    FastSSSSampler(SkeletonTexmap* mtl, const QUtils::Vector& point, const QUtils::Vector& normal,
                   float thickness, int probeHitId);

    // One disc sample: e D + I of the exit point it reaches (black when the ray misses, exits
    // beyond twice the deep radius across the normal, or meets a surface facing away).
    QUtils::Vector sample(QUtils::LightingContext& shading, QUtils::LightingContext& sampling,
                          float x, int unused) override;
    // Multiplies the accumulated colour.
    void scaleResult(float factor) override { accumulated = accumulated * factor; }

    float thickness;
    QUtils::Vector accumulated;
    QUtils::Vector a1, a2;
    QUtils::Vector normal;
    QUtils::Vector inner;
    QUtils::Vector point;
    int probeHitId;
    QUtils::DiffuseBRDF_roughness exitBRDF;
    SkeletonTexmap* material;
};
