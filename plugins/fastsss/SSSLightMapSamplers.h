#pragma once
// The samplers the renderer's irradiance map calls for the light-map samples it lacks, built
// on the stack for one lookup. SSSLightMapSampler lights the surface point with a rough
// diffuse BRDF (direct light, plus indirect with the switch on); SSSBackScatterSampler follows
// the view ray through the object and lights the point where it leaves within the back-scatter
// depth, weighted down with the distance travelled inside.
#include "standins/quon/LightingContext.h"
#include "standins/quon/ShadingInterfaces.h"

// Ray flags a light-map sample's shading carries (the renderer's meaning).
inline constexpr int kLightMapSampleFlags = 0x200900;

class SSSLightMapSampler final : public QUtils::IrradianceSampler {
public:
    SSSLightMapSampler(int indirect, QUtils::LightingContext* context, float radius,
                       const QUtils::Vector& color, float roughness)
        : indirect(indirect), context(context), radius(radius), color(color), roughness(roughness) {
    }

    QUtils::Vector& computeSample(QUtils::Vector& out, QUtils::QuonContext* lookupContext,
                                  float value, IrradianceSample* sample) override;
    float getRadius() override { return radius; }

    int indirect;
    QUtils::LightingContext* context;
    float radius;
    QUtils::Vector color;
    float roughness;
};

class SSSBackScatterSampler final : public QUtils::IrradianceSampler {
public:
    SSSBackScatterSampler(int indirect, QUtils::LightingContext* context, float radius, float depth,
                          const QUtils::Vector& color, float roughness)
        : indirect(indirect), context(context), radius(radius), depth(depth), color(color),
          roughness(roughness) {}

    QUtils::Vector& computeSample(QUtils::Vector& out, QUtils::QuonContext* lookupContext,
                                  float value, IrradianceSample* sample) override;
    float getRadius() override { return radius; }

    int indirect;
    QUtils::LightingContext* context;
    float radius;
    float depth;
    QUtils::Vector color;
    float roughness;
};
