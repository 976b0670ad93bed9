#pragma once
// The extraterrestrial solar spectrum that the sun's colour starts from: irradiance per
// wavenumber on a regular grid of wavenumbers.

namespace QUtils {

inline constexpr int kSolarSampleCount = 2496;
inline constexpr float kSolarFirstWavenumber = 60.0f; // cm^-1
inline constexpr float kSolarWavenumberStep = 20.0f;  // cm^-1

// Sample i: irradiance in W/m^2 per cm^-1 at wavenumber 60 + 20 i cm^-1.
extern const float kSolarIrradiance[kSolarSampleCount];

} // namespace QUtils
