#pragma once
// What the render-side camera reads from the camera object that carries it: parameter values at
// a host time (by parameter number) and the host and renderer settings that scale them. The
// camera object implements it over its parameter block and the host's services.
#include "plugins/camera/CameraTimeSample.h"

namespace QUtils {

// Parameter numbers of the camera's parameter block.
enum CameraParamId {
    kCameraFilmWidth = 0,            // world value, millimetres
    kCameraFocalLength = 1,          // world value, millimetres
    kCameraFNumber = 2,              // float
    kCameraZoomFactor = 3,           // float
    kCameraDistortion = 4,           // float
    kCameraTargetDistance = 5,       // world value
    kCameraFocusDistance = 6,        // world value
    kCameraSpecifyFocus = 7,         // switch
    kCameraTargeted = 8,             // switch
    kCameraDofDisplayThresh = 9,     // float
    kCameraExposure = 10,            // switch
    kCameraVignetting = 11,          // switch
    kCameraShutterSpeed = 12,        // float, 1/seconds
    kCameraType = 13,                // integer: kStillCamera, kMovieCamera, kVideoCamera
    kCameraShutterAngle = 14,        // float, degrees
    kCameraLatency = 15,             // float, seconds
    kCameraISO = 16,                 // float
    kCameraShutterOffset = 17,       // float, degrees
    kCameraLensShift = 18,           // float
    kCameraWhiteBalance = 19,        // colour
    kCameraUseBlades = 20,           // switch
    kCameraBladesNumber = 21,        // integer
    kCameraBladesRotation = 22,      // float, degrees
    kCameraCenterBias = 23,          // float
    kCameraAnisotropy = 24,          // float
    kCameraUseDof = 25,              // switch
    kCameraUseMoblur = 26,           // switch
    kCameraSubdivs = 27,             // integer
    kCameraDistortionType = 28,      // integer: kQuadraticDistortion, kCubicDistortion
    kCameraLensShiftAuto = 29,       // switch
    kCameraEnvironmentNear = 30,     // world value
    kCameraEnvironmentFar = 31,      // world value
    kCameraClipOn = 32,              // switch
    kCameraClipNear = 33,            // world value
    kCameraClipFar = 34,             // world value
    kCameraHorizonOn = 35,           // switch
    kCameraLegacyISO = 36,           // switch
    kCameraWhiteBalancePreset = 37,  // integer
    kCameraSystemLightingUnits = 38, // switch
    kCameraVignettingAmount = 39,    // float
};

inline constexpr int kStillCamera = 0;
inline constexpr int kMovieCamera = 1;
inline constexpr int kVideoCamera = 2;

class CameraSource {
public:
    virtual ~CameraSource() = default;

    // Parameter values at a host time (ticks): integers and switches, floats and world values,
    // colours.
    virtual int paramInt(int id, int time) const = 0;
    virtual float paramFloat(int id, int time) const = 0;
    virtual CameraColor paramColor(int id, int time) const = 0;

    // The host's master scale in metres: the length of one scene unit.
    virtual double masterScaleMetres() const = 0;
    // The host's frame rate (frames a second) and ticks per frame.
    virtual int frameRate() const = 0;
    virtual int ticksPerFrame() const = 0;

    // The production renderer's exposure flags; false when the renderer has no such interface.
    virtual bool rendererExposureFlags(bool& exposureMode, bool& photometricScale) const = 0;
    // The current tone operator's physical scale at a time; false when there is no tone
    // operator (or no interface to ask).
    virtual bool toneOperatorPhysicalScale(int time, float& scale) const = 0;

    // Tells the object's dependents that every part changed: the rendering flag went on or off,
    // so viewports redraw without (or with) the editing-time lens-shift shear.
    virtual void notifyRenderingChanged() = 0;
};

} // namespace QUtils
