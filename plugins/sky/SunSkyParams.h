#pragma once
// The settings through which a sun or a sky hands its state to the daylight model.
#include <cstdint>

#include "common/Vector3.h"

// Twenty-one 32-bit fields in a fixed order. The defaults are those of a sky that has no sun to
// read from.
struct SunSkyParams {
    QUtils::Vector3 sunDirection{0.57735026f, 0.57735026f, 0.57735026f}; // unit, scene towards sun
    QUtils::Vector3 up{0.0f, 0.0f, 1.0f};                                // unit zenith direction
    float turbidity = 3.0f;                                              // atmospheric turbidity T
    float sizeMultiplier = 1.0f;                                         // scales the sun's radius
    float intensityMultiplier = 1.0f; // scales sun and sky colours
    float ozone = 0.35f;              // ozone thickness, cm
    float waterVapour = 2.0f;         // precipitable water, cm
    float shadowBias = 0.0f;          // offset of shadow-ray origins along the normal
    int32_t shadowSubdivs = 8;        // the direct-light sample count is its square
    int32_t invisible = 0;            // nonzero: the sun disc is not drawn in the sky
    float targetDistance = 100.0f;    // distance from the sun to its target (0 without one)
    float photonEmitRadius = 50.0f;   // radius of the photon-emitting disc
    QUtils::Vector3 position{0.0f, 0.0f, 0.0f}; // world position of the sun object
    int32_t exposureModeFlag = 0;               // the renderer's exposure mode
    int32_t photometricScaleFlag = 1;           // the renderer's photometric scale
};

static_assert(sizeof(SunSkyParams) == 21 * 4, "21 fields of 32 bits");
