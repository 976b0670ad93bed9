#pragma once
// The sky texture's parameter block "QuonSky parameters": ids, the descriptor and its one-time
// preparation for the renderer library.
class ParamBlockDesc2;

namespace sky {

enum SkyParamId : short {
    kSkySunNode = 0,
    kSkySunTurbidity = 1,
    kSkyManualSunNode = 2,
    kSkySunIntensityMultiplier = 3,
    kSkySunSizeMultiplier = 4,
    kSkySunOzone = 5,
    kSkySunWater = 6,
    kSkySunInvisible = 7,
    // Stored and loaded, read by nothing.
    kSkyLegacyModel = 8,
    kSkyUnnamedSwitch = 9,
};

inline constexpr short kSkyBlockId = 0;

ParamBlockDesc2& skyBlockDesc();
void prepareSkyBlockDesc();

} // namespace sky
