#pragma once
// The sun light's parameter block "QuonSun parameters": ids, the descriptor and its one-time
// preparation for the renderer library.
class ParamBlockDesc2;

namespace sky {

enum SunParamId : short {
    kSunEnabled = 0,
    kSunTurbidity = 1,
    kSunIntensityMultiplier = 2,
    kSunSizeMultiplier = 3,
    kSunShadowSubdivs = 4,
    kSunOzone = 5,
    kSunShadowBias = 6,
    kSunPhotonEmitRadius = 7,
    kSunWaterVapour = 8,
    kSunInvisible = 9,
    // Stored and loaded, read by nothing.
    kSunLegacyMarker = 10,
    kSunLightingUnits = 11,
};

inline constexpr short kSunBlockId = 0;

ParamBlockDesc2& sunBlockDesc();
// Hands the descriptor to the renderer library once, before the first block is made.
void prepareSunBlockDesc();

} // namespace sky
