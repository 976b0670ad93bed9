/*
 * Turns the camera's parameters at one host time into a CameraTimeSample, and blends such records
 * across the shutter. evalCameraSample reads every value through the CameraSource interface and
 * converts lengths from millimetres to scene units. It derives the aperture and image distance
 * from the thin-lens equation, picks the shutter length by camera type, and folds aperture,
 * shutter, ISO and white balance into one colour multiplier. interpolateCameraSample takes records
 * already evaluated at even steps across the shutter and returns the one at a shutter fraction.
 */
#include "plugins/camera/CameraSampling.h"

#include <cmath>

namespace QUtils {

namespace {

constexpr double kPi = 3.14159265358979323846;

// Replaces infinity and NaN with 0, so no undefined value reaches a record; it guards the shutter
// length, its offset and each colour multiplier channel.
float finiteOrZero(double v) {
    return std::isfinite(v) ? static_cast<float>(v) : 0.0f;
}

// White balance: each component's reciprocal over the mean of the three, so the balance keeps
// the overall level. A component of 0 asks for infinite gain in its channel; the multiplier
// takes its limit, all weight on the zero channels.
void whiteBalance(const CameraColor& w, double b[3]) {
    const double c[3] = {w.r, w.g, w.b};
    int zeros = 0;
    for (double v : c)
        zeros += v == 0.0 ? 1 : 0;
    // Example: w = (0, 1, 0) gives zeros = 2 and b = (1.5, 0, 1.5). The three values still sum to
    // 3, as they do in the general case below.
    if (zeros > 0) {
        for (int i = 0; i < 3; ++i)
            b[i] = c[i] == 0.0 ? 3.0 / zeros : 0.0;
        return;
    }
    // Example: w = (1, 0.5, 1) has reciprocals 1, 2, 1 and mean 4/3, so b = (0.75, 1.5, 0.75),
    // again summing to 3.
    const double mean = (1.0 / c[0] + 1.0 / c[1] + 1.0 / c[2]) / 3.0;
    for (int i = 0; i < 3; ++i)
        b[i] = (1.0 / c[i]) / mean;
    // Components so small that their reciprocals overflow make the quotient inf/inf = NaN; the
    // balance then falls back to neutral.
    if (!(std::isfinite(b[0]) && std::isfinite(b[1]) && std::isfinite(b[2])))
        b[0] = b[1] = b[2] = 1.0;
}

// Phi 0 gives a and phi 1 gives b; the blend is computed in double and rounded back to float.
float blend(float a, float b, double phi) {
    return static_cast<float>((1.0 - phi) * a + phi * b);
}

} // namespace

CameraTimeSample evalCameraSample(const CameraSource& src, int t) {
    CameraTimeSample r;
    const double scale = src.masterScaleMetres();
    // Millimetres to metres, then metres to scene units. For example, 36 mm with a master scale of
    // 0.01 m (one unit a centimetre) gives 0.036 / 0.01 = 3.6 units.
    r.filmWidth = static_cast<float>(src.paramFloat(kCameraFilmWidth, t) * 0.001 / scale);
    r.focalLength = static_cast<float>(src.paramFloat(kCameraFocalLength, t) * 0.001 / scale);
    r.zoomFactor = src.paramFloat(kCameraZoomFactor, t);
    r.distortionAmount = src.paramFloat(kCameraDistortion, t);
    r.dofDisplayThreshold = src.paramFloat(kCameraDofDisplayThresh, t);
    r.distortionType = src.paramInt(kCameraDistortionType, t);
    r.fNumber = src.paramFloat(kCameraFNumber, t);

    // The focus: the target distance as it stands at time 0, unless the focus is given itself.
    r.focusDistance = src.paramInt(kCameraSpecifyFocus, t) != 0
                          ? src.paramFloat(kCameraFocusDistance, t)
                          : src.paramFloat(kCameraTargetDistance, 0);
    const double f = r.focalLength, N = r.fNumber, d = r.focusDistance;
    r.apertureDiameter = static_cast<float>(f / N);
    // Thin lens 1/f = 1/d + 1/e solved for e. Example: f = 0.05, d = 2 gives e = 0.1 / 1.95 ≈
    // 0.0513. A focus distance equal to f makes e infinite, which lensRay rejects as no image
    // distance.
    r.imageDistance = static_cast<float>(d * f / (d - f));
    const double e = r.imageDistance;

    r.verticalShift = src.paramFloat(kCameraLensShift, t);
    r.autoVerticalShift = src.paramInt(kCameraLensShiftAuto, t);

    // Exposure by the aperture: physical irradiance when the renderer works in exposure mode,
    // otherwise the photographic rule scaled to the tone operator's luminance.
    bool exposureMode = false, photometric = true;
    // Only haveRenderer decides the branches below. Without a renderer interface the flags keep
    // their initial values and are not consulted.
    const bool haveRenderer = src.rendererExposureFlags(exposureMode, photometric);
    double K;
    if (haveRenderer && exposureMode) {
        const double A = r.apertureDiameter;
        // Exposure mode: the aperture's area divided by the squared image distance.
        K = kPi * (A / 2.0) * (A / 2.0) / (e * e);
    } else {
        // The effective f-number of a lens extended to focus at d, where e/d is the magnification.
        const double stops = N * (1.0 + e / d);
        K = double(0.0083333338f) / (stops * stops);
        if (!haveRenderer || photometric) {
            K /= kPi;
            float physical = 1500.0f;
            // The default of 1500 holds when no tone operator answers.
            if (!src.toneOperatorPhysicalScale(t, physical))
                physical = 1500.0f;
            K *= physical;
        }
    }

    r.vignettingAmount =
        src.paramInt(kCameraVignetting, t) != 0 ? src.paramFloat(kCameraVignettingAmount, t) : 0.0f;
    // Zero for every camera type except the movie camera, which sets it in the switch below.
    r.shutterOffsetFraction = 0.0f;
    r.bladeCount =
        src.paramInt(kCameraUseBlades, t) != 0 ? src.paramInt(kCameraBladesNumber, t) : 0;
    r.bladeRotation = src.paramFloat(kCameraBladesRotation, t) * 3.1415927f / 180.0f;
    r.centerBias = src.paramFloat(kCameraCenterBias, t);
    r.apertureAnisotropy = src.paramFloat(kCameraAnisotropy, t);

    const double rate = src.frameRate();
    double shutterFrames = 0.0;
    // Shutter length in frames by type. A still camera at 30 fps with shutter speed 60 (1/60 s)
    // gives 0.5; a movie camera at 180 degrees gives 0.5; a video camera adds its latency to one
    // full frame. A shutter speed of 0 gives infinity, which finiteOrZero turns into 0 frames, and
    // an unknown type stays at 0.
    switch (src.paramInt(kCameraType, t)) {
    case kStillCamera:
        shutterFrames = rate / src.paramFloat(kCameraShutterSpeed, t);
        break;
    case kMovieCamera:
        shutterFrames = src.paramFloat(kCameraShutterAngle, t) / 360.0;
        r.shutterOffsetFraction = finiteOrZero(src.paramFloat(kCameraShutterOffset, t) / 360.0);
        break;
    case kVideoCamera:
        shutterFrames = src.paramFloat(kCameraLatency, t) * rate + 1.0;
        break;
    default:
        break;
    }
    r.shutterFrames = finiteOrZero(shutterFrames);

    // The shutter enters in seconds.
    K *= r.shutterFrames / rate * src.paramFloat(kCameraISO, t);

    // With exposure on, the exposure K scales each white-balance channel; with it off, the
    // multiplier is exactly 1 and the white balance is ignored.
    if (src.paramInt(kCameraExposure, t) != 0) {
        double b[3];
        whiteBalance(src.paramColor(kCameraWhiteBalance, t), b);
        r.colorMultiplier = {finiteOrZero(b[0] * K), finiteOrZero(b[1] * K),
                             finiteOrZero(b[2] * K)};
    } else {
        r.colorMultiplier = {1.0f, 1.0f, 1.0f};
    }
    return r;
}

CameraTimeSample interpolateCameraSample(const CameraTimeSample* records, int n, double s) {
    if (n <= 0 || records == nullptr)
        return CameraTimeSample{};
    if (n == 1)
        return records[0];
    // Maps s onto the record index. With n = 5 and s = 0.3, x = 1.2, so records 1 and 2 blend with
    // phi = 0.2.
    const double x = (n - 1) * s;
    // An s at or below 0, or NaN, gives the first record; an s at or above 1 gives the last.
    if (!(x > 0.0))
        return records[0];
    if (x >= n - 1)
        return records[n - 1];
    const int i = static_cast<int>(std::floor(x));
    const double phi = x - i;
    const CameraTimeSample& a = records[i];
    const CameraTimeSample& b = records[i + 1];
    CameraTimeSample r;
    r.filmWidth = blend(a.filmWidth, b.filmWidth, phi);
    r.apertureDiameter = blend(a.apertureDiameter, b.apertureDiameter, phi);
    r.imageDistance = blend(a.imageDistance, b.imageDistance, phi);
    r.focalLength = blend(a.focalLength, b.focalLength, phi);
    r.focusDistance = blend(a.focusDistance, b.focusDistance, phi);
    r.zoomFactor = blend(a.zoomFactor, b.zoomFactor, phi);
    r.distortionAmount = blend(a.distortionAmount, b.distortionAmount, phi);
    r.dofDisplayThreshold = a.dofDisplayThreshold; // not read at render time
    r.colorMultiplier = {blend(a.colorMultiplier.r, b.colorMultiplier.r, phi),
                         blend(a.colorMultiplier.g, b.colorMultiplier.g, phi),
                         blend(a.colorMultiplier.b, b.colorMultiplier.b, phi)};
    r.vignettingAmount = blend(a.vignettingAmount, b.vignettingAmount, phi);
    r.shutterFrames = blend(a.shutterFrames, b.shutterFrames, phi);
    r.shutterOffsetFraction = blend(a.shutterOffsetFraction, b.shutterOffsetFraction, phi);
    r.verticalShift = blend(a.verticalShift, b.verticalShift, phi);
    // Integer and switch fields cannot blend, so they come from the earlier record a.
    r.autoVerticalShift = a.autoVerticalShift;
    r.fNumber = blend(a.fNumber, b.fNumber, phi);
    r.bladeCount = a.bladeCount;
    r.bladeRotation = blend(a.bladeRotation, b.bladeRotation, phi);
    r.centerBias = blend(a.centerBias, b.centerBias, phi);
    r.apertureAnisotropy = blend(a.apertureAnisotropy, b.apertureAnisotropy, phi);
    r.distortionType = a.distortionType;
    return r;
}

} // namespace QUtils
