#pragma once
// The colour of the sun seen from the ground: the extraterrestrial spectrum, attenuated along the
// sun's path through the atmosphere (Rayleigh and aerosol scattering, ozone, mixed gases, water
// vapour), integrated to XYZ and turned into RGB. A step of the daylight model's update.
#include "plugins/sky/Colorimetry.h"

namespace QUtils {

inline constexpr double kSunRadiusKm = 695000.0;
inline constexpr double kSunDistanceKm = 1.4914e8;

// Beyond this zenith angle (0.4995 pi) the sun gives no light.
inline constexpr float kSunSetZenith = 1.5692255f;

struct SunColors {
    RGBColor disc;  // radiance of the visible disc
    RGBColor light; // colour used for direct light
};

// thetaS: the sun's zenith angle (radians); turbidity T; ozone thickness (cm); the sun's radius
// (km); precipitable water (cm); exposureMode: the renderer's exposure mode flag. A sun below
// kSunSetZenith, or a spectrum with no luminance, is black; a sun of radius 0 covers no solid
// angle and has a black disc.
SunColors computeSunColor(float thetaS, float turbidity, float ozone, double sunRadiusKm,
                          float waterVapour, bool exposureMode);

} // namespace QUtils
