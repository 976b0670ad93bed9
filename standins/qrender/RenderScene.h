#pragma once
// What every shading context of one render shares: the core (ray server, settings, maps), the
// scene's lights, and the environment that rays leaving the scene see.
#include <vector>

#include "standins/quon/QuonMath.h"

namespace QUtils {

class QRenderLight;
class QuonCore;

struct RenderScene {
    QuonCore* core = nullptr;
    // Direct light comes from each of these in order.
    std::vector<QRenderLight*> lights;
    // The constant colour of the environment: rays that hit nothing see it.
    Vector environment;
    // Indirect light: 0 answers the environment colour; n > 0 gathers one diffuse bounce with
    // n cosine-distributed rays (what they hit is shaded without further indirect light).
    int bounceSamples = 0;
};

} // namespace QUtils
