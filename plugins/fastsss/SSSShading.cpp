/*
 * Implements the colour and sampling arithmetic declared in the header. Each function reads only
 * its arguments and returns a value, holding no state of its own.
 */
#include "plugins/fastsss/SSSShading.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

namespace fastsss {

Vector oneMinusClamped(const Vector& v) {
    return {std::max(0.0f, 1.0f - v.x), std::max(0.0f, 1.0f - v.y), std::max(0.0f, 1.0f - v.z)};
}

Vector blendLayerMap(const Vector& base, const Vector& mapColor, float mapAlpha, float m) {
    const Vector c{std::max(0.0f, mapColor.x), std::max(0.0f, mapColor.y),
                   std::max(0.0f, mapColor.z)};
    const float alpha = std::clamp(mapAlpha, 0.0f, 1.0f);
    // For example, base (0.5, 0.5, 0.5), map (1, 0, 0) with alpha 1 and m 0.5 give c*m = (0.5, 0,
    // 0) plus base*0.5, so the result is (0.75, 0.25, 0.25).
    return c * m + base * (1.0f - alpha * m);
}

Vector powColor(const Vector& v, float power) {
    return {std::pow(v.x, power), std::pow(v.y, power), std::pow(v.z, power)};
}

LayerColors attenuateLayers(const Vector& s, const Vector& d, const Vector& b) {
    const Vector q = oneMinusClamped(s);
    // For example, s = 0.5 and d = 0.4 in every component give q = 0.5, deep 0.2, and a back
    // factor of 0.5 * 0.6 = 0.3.
    return {s, mul(q, d), mul(mul(q, oneMinusClamped(d)), b)};
}

Vector viewportDiffuse(const Vector& s, const Vector& d) {
    return s + mul(Vector(1.0f, 1.0f, 1.0f) - s, d);
}

float roughDiffuseLobe(float c, float roughness) {
    return 0.5f * (2.0f - roughness) * std::pow(c, 1.0f - roughness);
}

float lightSamplingWeight(float c, float w) {
    // The test is written as !(c > 0) so that a NaN cosine also gives 0.
    if (!(c > 0.0f))
        return 0.0f;
    const float w2 = w * w;
    return w2 / ((2.0f * c) * (2.0f * c) + w2);
}

float biasExponent(float bias) {
    return bias < 0.0f ? 1.0f / (1.0f - bias) : 1.0f + bias;
}

int naiveSampleCount(int subdivs) {
    // A scene may hold a value below the parameter's range of 1 and up: its square would ask
    // for billions of samples a point.
    if (subdivs < 1)
        return 1;
    const int64_t n = int64_t(subdivs) * int64_t(subdivs);
    // For example, subdivs 50000 squares to 2.5e9, above INT_MAX, so the count is clamped instead
    // of wrapping negative.
    return n > INT_MAX ? INT_MAX : int(n);
}

void naiveFrame(const Vector& normal, Vector& a1, Vector& a2) {
    Vector t = cross(normal, Vector(0.643782f, 0.98432f, 0.324632f));
    // The first fixed vector fails only for a normal nearly parallel to it; the second vector
    // points elsewhere and takes over then.
    if (dot(t, t) < 1e-12f)
        t = cross(normal, Vector(0.432902f, 0.43223f, 0.908953f));
    a1 = QUtils::normalize(t);
    a2 = QUtils::normalize(cross(normal, a1));
}

float layerChoiceValue(const Vector& shallow, const Vector& attenuatedDeep) {
    const float deep = mean(attenuatedDeep);
    const float total = mean(shallow) + deep;
    if (!(total > 0.0f))
        return 0.0f;
    return deep / total;
}

LayerChoice chooseLayer(float x, float choice, float shallowRadius, float deepRadius,
                        float biasExp) {
    LayerChoice r;
    // Because x lies in [0, 1), a choice of 0 never reaches the deep branch and a choice of 1
    // never reaches the shallow one, so neither division is by zero. For example, with choice
    // 0.25, x = 0.625 takes shallow with weight 4/3 and radius shallowRadius*sqrt(0.5), while x =
    // 0.0625 takes deep with weight 4 at shallow + 0.5(deep - shallow).
    if (x >= choice) {
        r.shallow = true;
        r.weight = 1.0f / (1.0f - choice);
        r.radius = shallowRadius * std::sqrt((x - choice) / (1.0f - choice));
    } else {
        r.shallow = false;
        r.weight = 1.0f / choice;
        r.radius = shallowRadius + std::sqrt(x / choice) * (deepRadius - shallowRadius);
    }
    // rho = 0 (x exactly C) stays at the centre; a zero deep radius has no disc to remap.
    r.biasedRadius = r.radius > 0.0f && deepRadius > 0.0f
                         ? deepRadius * std::pow(r.radius / deepRadius, biasExp)
                         : 0.0f;
    return r;
}

float backScatterWeight(float distance, float depth) {
    // The negated comparisons also make a NaN distance or depth give 0.
    if (!(distance < depth) || !(depth > 0.0f))
        return 0.0f;
    return 1.0f - distance / depth;
}

} // namespace fastsss
