#pragma once
// The material's parameters as a render reads them: filled by the material's Update from its
// parameter block and left alone for the length of a render, so the BSDFs and samplers of
// every render thread read it without a lock.
#include "standins/quon/QuonMath.h"

class Texmap;

namespace fastsss {

struct SSSRenderCache {
    float traceDepth = 1.0f;
    // 1 / (1 - bias) for a negative bias, else 1 + bias.
    float biasExponent = 1.0f;
    int subdivs = 8;
    float shallowRadius = 5.0f;
    float deepRadius = 10.0f;
    float backRadius = 10.0f;
    QUtils::Vector shallowColor{0.616f, 0.584f, 0.357f};
    QUtils::Vector deepColor{0.8f, 0.0f, 0.0f};
    QUtils::Vector backColor{1.0f, 0.0f, 0.0f};
    float colorMultiplier = 1.0f;
    // Each map is none while its switch is off.
    Texmap* bumpMap = nullptr;
    Texmap* shallowMap = nullptr;
    Texmap* deepMap = nullptr;
    Texmap* backMap = nullptr;
    // The multipliers as fractions (the block holds percent).
    float bumpMultiplier = 0.3f;
    float shallowMultiplier = 1.0f;
    float deepMultiplier = 1.0f;
    float backMultiplier = 1.0f;
    float roughness = 0.25f;
    // A switch is forced off when its multiplier's magnitude is below 1e-6.
    int bumpOn = 1;
    int shallowOn = 1;
    int deepOn = 1;
    int backOn = 1;
    int algorithm = 1;
    float backscatterDepth = 0.0f;
};

} // namespace fastsss
