#pragma once
// The arithmetic of the sub-surface model, free of any renderer state: layer colours from base
// colours and maps, their attenuation, the rough diffuse lobe, the light-sampling weight, the
// bias exponent, the Naive path's sample count, tangent frame and layer choice, and the
// back-scatter weight. The BSDF, the samplers and the material use only these.
#include "standins/quon/QuonMath.h"

namespace fastsss {

using QUtils::Vector;

inline float mean(const Vector& v) {
    return (v.x + v.y + v.z) / 3.0f;
}
inline Vector mul(const Vector& a, const Vector& b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}
// max(0, 1 - v) component by component.
Vector oneMinusClamped(const Vector& v);

// A layer's base colour under its map: the map's colour c (components clamped to >= 0) and
// alpha (clamped to [0, 1]) blend in as c*m + base*(1 - alpha*m), m being the layer's
// multiplier already divided by 100.
Vector blendLayerMap(const Vector& base, const Vector& mapColor, float mapAlpha, float m);
// Each component raised to `power` (color_multiplier).
Vector powColor(const Vector& v, float power);

// The three layer colours a shade point works with: s, and the deep and back colours
// attenuated by the layers above them, d' = max(0, 1 - s) d and
// b' = max(0, 1 - s) max(0, 1 - d) b (with d before its own attenuation).
struct LayerColors {
    Vector shallow;
    Vector deep;
    Vector back;
};
LayerColors attenuateLayers(const Vector& s, const Vector& d, const Vector& b);

// The viewport colour s + (1 - s) d.
Vector viewportDiffuse(const Vector& s, const Vector& d);

// The rough diffuse lobe 0.5 (2 - r) c^(1 - r) at c = max(0, L . N).
float roughDiffuseLobe(float c, float roughness);
// The light-sampling weight w^2 / ((2c)^2 + w^2); 0 when c <= 0 (no light arrives there, and
// c = w = 0 would divide zero by zero).
float lightSamplingWeight(float c, float w);

// The cached form of `bias`: 1 / (1 - bias) below 0, else 1 + bias.
float biasExponent(float bias);

// The Naive path's samples for `subdivs`: its square, computed in 64 bits and clamped to the
// largest int; 1 for a value below 1.
int naiveSampleCount(int subdivs);

// The disc frame around a normal: a1 = normalise(N x (0.643782, 0.98432, 0.324632)), or with
// (0.432902, 0.43223, 0.908953) when that cross product nearly vanishes; a2 = normalise(N x a1).
void naiveFrame(const Vector& normal, Vector& a1, Vector& a2);

// The share of the deep layer among a Naive sample's two layers, C = mean(qd) /
// (mean(s) + mean(qd)); 0 when both layers are black.
float layerChoiceValue(const Vector& shallow, const Vector& attenuatedDeep);

// Which layer a Naive sample with value x in [0, 1) takes, the weight of its direct light and
// the disc radius before and after the bias remapping rho' = deep (rho / deep)^k.
struct LayerChoice {
    bool shallow = true;
    float weight = 1.0f;
    float radius = 0.0f;
    float biasedRadius = 0.0f;
};
LayerChoice chooseLayer(float x, float choice, float shallowRadius, float deepRadius,
                        float biasExp);

// The weight of a back-scatter exit after distance d inside the object: 1 - d / depth while
// d < depth, else 0 (so a depth of 0 gives no back-scatter).
float backScatterWeight(float distance, float depth);

} // namespace fastsss
