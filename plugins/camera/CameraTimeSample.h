#pragma once
// The physical camera's state at one host time, evaluated once per frame (or per shutter step)
// from the camera's parameters; everything the render-time ray and exposure computations read.
#include <cstdint>

namespace QUtils {

struct CameraColor {
    float r = 0.0f, g = 0.0f, b = 0.0f;
};

// Twenty-two 4-byte fields; lengths in scene units. A default record is all zeros.
struct CameraTimeSample {
    float filmWidth = 0.0f;        // film gate width
    float apertureDiameter = 0.0f; // focalLength / fNumber
    float imageDistance = 0.0f;    // lens-to-film distance that focuses at focusDistance
    float focalLength = 0.0f;
    float focusDistance = 0.0f;
    float zoomFactor = 0.0f;
    float distortionAmount = 0.0f;
    float dofDisplayThreshold = 0.0f;
    CameraColor colorMultiplier;        // exposure times white balance
    float vignettingAmount = 0.0f;      // 0: no vignetting
    float shutterFrames = 0.0f;         // shutter duration in frames
    float shutterOffsetFraction = 0.0f; // movie camera: shutter offset in turns
    float verticalShift = 0.0f;         // the manual lens shift
    int32_t autoVerticalShift = 0;      // nonzero: the shift follows the camera's tilt
    float fNumber = 0.0f;
    int32_t bladeCount = 0;     // aperture polygon corners; 0 (or less): circular
    float bladeRotation = 0.0f; // radians
    float centerBias = 0.0f;    // > 0 pulls lens samples to the rim, < 0 to the centre
    float apertureAnisotropy = 0.0f;
    int32_t distortionType = 0; // kQuadraticDistortion or kCubicDistortion
};

static_assert(sizeof(CameraTimeSample) == 22 * 4, "twenty-two 4-byte fields");

inline constexpr int kQuadraticDistortion = 0;
inline constexpr int kCubicDistortion = 1;

} // namespace QUtils
