/*
 * Builds repeatable irradiance samples for the benchmarks in one of four spatial layouts, and
 * fills a map with them. makeSample draws every random value from the caller's generator, so the
 * samples depend only on the seed and the layout. fillMap seeds a new generator and adds n samples
 * one at a time.
 */
#pragma once
// Sample sets for the irradiance-map benchmarks.
#include <cmath>
#include <cstring>
#include <random>

#include "irradiance/IrradianceMap.h"

namespace irrbench {

enum Layout { Uniform, Planar, Clustered, Coincident };

inline const char* layoutName(int layout) {
    static const char* names[] = {"uniform", "planar", "clustered", "coincident"};
    return names[layout];
}

inline IrradianceSample makeSample(std::mt19937& rng, int layout) {
    std::uniform_real_distribution<float> u(-100.0f, 100.0f);
    std::normal_distribution<float> g(0.0f, 0.5f);
    IrradianceSample s;
    std::memset(&s, 0, sizeof s);
    float n[3] = {0, 0, 1};
    switch (layout) {
    case Uniform:
        for (float& p : s.position)
            p = u(rng);
        for (float& c : n)
            c = u(rng);
        break;
    case Planar:
        s.position[0] = u(rng);
        s.position[1] = u(rng);
        break;
    case Clustered: {
        // 64 tight clusters.
        std::mt19937 centres(static_cast<unsigned>(rng() % 64));
        for (float& p : s.position)
            p = u(centres) + g(rng);
        for (float& c : n)
            c = u(rng);
        break;
    }
    case Coincident:
        s.position[0] = 1.0f;
        s.position[1] = 2.0f;
        s.position[2] = 3.0f;
        break;
    }
    // A zero-length normal falls back to +z, so the division below is never by zero.
    const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (int a = 0; a < 3; ++a)
        s.normal[a] = l > 0 ? n[a] / l : (a == 2 ? 1.0f : 0.0f);
    s.radius = 1.0f;
    s.color = packRGBE(0.5f, 0.25f, 0.125f);
    s.aux = 1e18f;
    return s;
}

inline void fillMap(IrradianceMap& map, int n, int layout, unsigned seed = 1) {
    std::mt19937 rng(seed);
    for (int i = 0; i < n; ++i) {
        const IrradianceSample s = makeSample(rng, layout);
        map.addSample(&s);
    }
}

} // namespace irrbench
