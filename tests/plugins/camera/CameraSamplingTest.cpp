/*
 * Checks how evalCameraSample turns the parameters of a FakeCameraSource at one time into a
 * CameraTimeSample, and how interpolateCameraSample blends an array of those records. The helpers
 * rebuild the default 40 mm, f/8, 200 m lens from its thin-lens image distance, so each expected
 * colour multiplier is an exposure term times the shutter time in seconds times the ISO. Sampling
 * tests change one parameter or renderer flag at a time on a fresh source; the interpolation
 * fixture fills every float field of three records with one value, so one number checks a whole
 * blend.
 */
#include "plugins/camera/CameraSampling.h"

#include <cmath>

#include <gtest/gtest.h>

#include "FakeCameraSource.h"

using namespace QUtils;
using cameratest::FakeCameraSource;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Defaults: 40 mm at f/8 focused at 200 m, ISO 100.
constexpr double kF = 0.04, kN = 8.0, kD = 200.0, kISO = 100.0;
// Thin-lens image distance e = d·f/(d−f): 200·0.04/199.96 ≈ 0.040008 m.
constexpr double kE = kD * kF / (kD - kF);

// The photographic exposure (renderer not in exposure mode) before the shutter and ISO.
double photographic() {
    // Effective f-number N·(1+e/d) = 8·1.0002 ≈ 8.0016, whose square (≈ 64.026) divides 1/120.
    return (1.0 / 120.0) / std::pow(kN * (1.0 + kE / kD), 2.0);
}
// The physical exposure of exposure mode: aperture area over image distance squared.
double physical() {
    // Aperture radius f/N/2 = 0.0025 m gives an area of about 1.963e-5, which over e² ≈ 0.0016006
    // is about 0.01227.
    return kPi * std::pow(kF / kN / 2.0, 2.0) / (kE * kE);
}

// The tolerance is relative, 2e-6 of the expected value, so tiny and huge multipliers are held
// alike; the 1e-30 term lets an expected zero pass only for a near-exact zero.
void expectColor(const CameraColor& c, double r, double g, double b, const std::string& what) {
    EXPECT_NEAR(c.r, r, 2e-6 * std::fabs(r) + 1e-30) << what;
    EXPECT_NEAR(c.g, g, 2e-6 * std::fabs(g) + 1e-30) << what;
    EXPECT_NEAR(c.b, b, 2e-6 * std::fabs(b) + 1e-30) << what;
}

// At a master scale of 1 lengths are in metres: the aperture diameter is f/N = 0.04/8 = 0.005, and
// 0.15 shutter frames is 30 fps times 1/200 s.
TEST(EvalCameraSample, DefaultsAtOneUnitAMetre) {
    FakeCameraSource src;
    const CameraTimeSample r = evalCameraSample(src, 0);
    EXPECT_FLOAT_EQ(r.filmWidth, 0.036f);
    EXPECT_FLOAT_EQ(r.focalLength, 0.04f);
    EXPECT_FLOAT_EQ(r.fNumber, 8.0f);
    EXPECT_FLOAT_EQ(r.apertureDiameter, 0.005f);
    EXPECT_FLOAT_EQ(r.focusDistance, 200.0f);
    EXPECT_FLOAT_EQ(r.imageDistance, static_cast<float>(kE));
    EXPECT_FLOAT_EQ(r.zoomFactor, 1.0f);
    EXPECT_FLOAT_EQ(r.dofDisplayThreshold, 0.001f);
    EXPECT_FLOAT_EQ(r.vignettingAmount, 1.0f);
    EXPECT_FLOAT_EQ(r.shutterFrames, 0.15f);
    EXPECT_EQ(r.shutterOffsetFraction, 0.0f);
    EXPECT_EQ(r.bladeCount, 0);
    EXPECT_EQ(r.distortionType, kQuadraticDistortion);
    EXPECT_EQ(r.autoVerticalShift, 0);
}

TEST(EvalCameraSample, LengthsFollowTheMasterScale) {
    FakeCameraSource src;
    src.masterScale = 0.01; // one unit is a centimetre
    const CameraTimeSample r = evalCameraSample(src, 0);
    EXPECT_FLOAT_EQ(r.filmWidth, 3.6f);
    EXPECT_FLOAT_EQ(r.focalLength, 4.0f);
    EXPECT_FLOAT_EQ(r.apertureDiameter, 0.5f);
    EXPECT_FLOAT_EQ(r.focusDistance, 200.0f); // already in scene units
}

// In exposure mode the term is physical() alone; otherwise it is photographic(), which a
// photometric renderer, or no renderer at all, divides by π and multiplies by the tone operator's
// physical scale (1000 here) or else 1500. Shutter seconds are 1/200 for still, 0.5/30 for a 180°
// movie shutter, and (1 + 0.02·30)/30 for video with 0.02 s latency.
TEST(EvalCameraSample, ExposureByRendererFlagsAndCameraType) {
    struct Case {
        const char* name;
        int type;
        bool hasRenderer, exposureMode, photometric, hasToneOperator;
        double expected; // K before the white balance
    } cases[] = {
        {"still, photometric, no tone operator", kStillCamera, true, false, true, false,
         photographic() / kPi * 1500.0 * 0.005 * kISO},
        {"still, photometric, tone operator 1000", kStillCamera, true, false, true, true,
         photographic() / kPi * 1000.0 * 0.005 * kISO},
        {"still, not photometric", kStillCamera, true, false, false, true,
         photographic() * 0.005 * kISO},
        {"still, exposure mode", kStillCamera, true, true, true, true, physical() * 0.005 * kISO},
        {"still, no renderer", kStillCamera, false, true, false, false,
         photographic() / kPi * 1500.0 * 0.005 * kISO},
        {"movie, 180 degrees", kMovieCamera, true, false, true, false,
         photographic() / kPi * 1500.0 * (0.5 / 30.0) * kISO},
        {"video, latency 0.02 s", kVideoCamera, true, true, true, false,
         physical() * (1.6 / 30.0) * kISO},
    };
    for (const Case& c : cases) {
        FakeCameraSource src;
        src.set(kCameraType, static_cast<float>(c.type));
        src.set(kCameraLatency, 0.02f);
        src.hasRenderer = c.hasRenderer;
        src.rendererExposureMode = c.exposureMode;
        src.rendererPhotometricScale = c.photometric;
        src.hasToneOperator = c.hasToneOperator;
        src.physicalScale = 1000.0f;
        expectColor(evalCameraSample(src, 0).colorMultiplier, c.expected, c.expected, c.expected,
                    c.name);
    }
}

TEST(EvalCameraSample, WhiteBalance) {
    // K is the default multiplier with neutral balance, so each case below is a pure white-balance
    // ratio.
    const double K = photographic() / kPi * 1500.0 * 0.005 * kISO;
    // Gains are the inverses of the balance rescaled to sum to 3: for daylight 1.3333, 1.1282 and
    // 1 sum to 3.4615, and times 3/3.4615 give 1.1556, 0.9778 and 0.8667. A uniform grey keeps the
    // level, and two zero channels split the 3 as 1.5 each.
    struct Case {
        const char* name;
        CameraColor balance;
        double r, g, b; // times K
    } cases[] = {
        {"neutral", {1.0f, 1.0f, 1.0f}, 1.0, 1.0, 1.0},
        {"daylight", {0.75f, 0.8863636f, 1.0f}, 468.0 / 405.0, 132.0 / 135.0, 117.0 / 135.0},
        {"grey keeps the level", {0.5f, 0.5f, 0.5f}, 1.0, 1.0, 1.0},
        // A zero channel asks for unbounded gain there: the limit puts all weight on it.
        {"no red", {0.0f, 1.0f, 1.0f}, 3.0, 0.0, 0.0},
        {"no red, no green", {0.0f, 0.0f, 0.4f}, 1.5, 1.5, 0.0},
    };
    for (const Case& c : cases) {
        FakeCameraSource src;
        src.whiteBalance = c.balance;
        const CameraColor m = evalCameraSample(src, 0).colorMultiplier;
        expectColor(m, c.r * K, c.g * K, c.b * K, c.name);
    }
}

// With exposure off every channel is exactly 1, despite an unbalanced white balance and a zero
// shutter speed.
TEST(EvalCameraSample, ExposureOffIsExactlyOne) {
    FakeCameraSource src;
    src.set(kCameraExposure, 0.0f);
    src.whiteBalance = {0.2f, 0.5f, 3.0f};
    src.set(kCameraShutterSpeed, 0.0f);
    const CameraColor m = evalCameraSample(src, 0).colorMultiplier;
    EXPECT_EQ(m.r, 1.0f);
    EXPECT_EQ(m.g, 1.0f);
    EXPECT_EQ(m.b, 1.0f);
}

// Frames: still is fps/speed (30/15 = 2); movie is angle/360 with offset/360 as the fraction (72°
// gives 0.2, −36° gives −0.1); video is 1 + latency·fps (0.1 s gives 4). An unknown type or a zero
// speed gives 0 frames and 0 offset.
TEST(EvalCameraSample, ShutterByCameraType) {
    struct Case {
        const char* name;
        float type, shutterSpeed, angle, offset, latency;
        float frames, offsetFraction;
    } cases[] = {
        {"still 1/200 s at 30 fps", 0, 200, 180, 45, 0.5f, 0.15f, 0.0f},
        {"still 1/15 s", 0, 15, 180, 45, 0.5f, 2.0f, 0.0f},
        {"movie 180 degrees, offset 90", 1, 200, 180, 90, 0.5f, 0.5f, 0.25f},
        {"movie 72 degrees", 1, 200, 72, -36, 0.5f, 0.2f, -0.1f},
        {"video, no latency", 2, 200, 180, 45, 0.0f, 1.0f, 0.0f},
        {"video, latency 0.1 s", 2, 200, 180, 45, 0.1f, 4.0f, 0.0f},
        {"unknown type 3", 3, 200, 180, 45, 0.5f, 0.0f, 0.0f},
        {"unknown type -1", -1, 200, 180, 45, 0.5f, 0.0f, 0.0f},
        {"still with shutter speed 0", 0, 0, 180, 45, 0.5f, 0.0f, 0.0f},
    };
    for (const Case& c : cases) {
        FakeCameraSource src;
        src.set(kCameraType, c.type);
        src.set(kCameraShutterSpeed, c.shutterSpeed);
        src.set(kCameraShutterAngle, c.angle);
        src.set(kCameraShutterOffset, c.offset);
        src.set(kCameraLatency, c.latency);
        const CameraTimeSample r = evalCameraSample(src, 0);
        EXPECT_FLOAT_EQ(r.shutterFrames, c.frames) << c.name;
        EXPECT_FLOAT_EQ(r.shutterOffsetFraction, c.offsetFraction) << c.name;
        EXPECT_TRUE(std::isfinite(r.colorMultiplier.r) && std::isfinite(r.colorMultiplier.b))
            << c.name;
        // At zero frames green must be exactly 0 while red and blue stay finite.
        if (c.frames == 0.0f) {
            EXPECT_EQ(r.colorMultiplier.g, 0.0f) << c.name;
        }
    }
}

// Without specify focus the target distance is read once at time 0, giving 100 rather than 420;
// with it, the focus distance is read at 320, giving 370.
TEST(EvalCameraSample, FocusComesFromTheTargetAtTimeZero) {
    FakeCameraSource src;
    src.animate(kCameraTargetDistance, [](int t) { return 100.0f + t; });
    src.animate(kCameraFocusDistance, [](int t) { return 50.0f + t; });
    EXPECT_FLOAT_EQ(evalCameraSample(src, 320).focusDistance, 100.0f);
    EXPECT_EQ(src.readTimes(kCameraTargetDistance), std::vector<int>{0});
    src.set(kCameraSpecifyFocus, 1.0f);
    const CameraTimeSample r = evalCameraSample(src, 320);
    EXPECT_FLOAT_EQ(r.focusDistance, 370.0f);
    EXPECT_FLOAT_EQ(r.imageDistance, static_cast<float>(370.0 * 0.04 / (370.0 - 0.04)));
}

// The blade count stays 0 until the use-blades switch is on, rotation is converted from degrees to
// radians, and turning vignetting off forces its amount to 0.
TEST(EvalCameraSample, ApertureShapeAndVignettingSwitches) {
    FakeCameraSource src;
    src.set(kCameraBladesNumber, 6.0f);
    src.set(kCameraBladesRotation, 90.0f);
    src.set(kCameraCenterBias, -0.5f);
    src.set(kCameraAnisotropy, 0.25f);
    src.set(kCameraVignettingAmount, 0.7f);
    CameraTimeSample r = evalCameraSample(src, 0);
    EXPECT_EQ(r.bladeCount, 0);
    EXPECT_FLOAT_EQ(r.bladeRotation, 3.1415927f / 2.0f);
    EXPECT_FLOAT_EQ(r.centerBias, -0.5f);
    EXPECT_FLOAT_EQ(r.apertureAnisotropy, 0.25f);
    EXPECT_FLOAT_EQ(r.vignettingAmount, 0.7f);
    src.set(kCameraUseBlades, 1.0f);
    src.set(kCameraVignetting, 0.0f);
    r = evalCameraSample(src, 0);
    EXPECT_EQ(r.bladeCount, 6);
    EXPECT_EQ(r.vignettingAmount, 0.0f);
}

// At t = 480 the f-number is 2 + 480/160 = 5, and every zoom-factor read must be at that time.
TEST(EvalCameraSample, ReadsParametersAtTheRecordsTime) {
    FakeCameraSource src;
    src.animate(kCameraFNumber, [](int t) { return 2.0f + t / 160.0f; });
    EXPECT_FLOAT_EQ(evalCameraSample(src, 480).fNumber, 5.0f);
    for (int t : src.readTimes(kCameraZoomFactor))
        EXPECT_EQ(t, 480);
}

class Interpolation : public ::testing::Test {
protected:
    // Float fields get v, the colour channels v, 2v and 3v, and the integer fields and threshold
    // come from integer, so one pair of numbers identifies a record.
    static CameraTimeSample record(float v, int integer) {
        CameraTimeSample r;
        r.filmWidth = r.apertureDiameter = r.imageDistance = r.focalLength = v;
        r.focusDistance = r.zoomFactor = r.distortionAmount = v;
        r.colorMultiplier = {v, 2 * v, 3 * v};
        r.vignettingAmount = r.shutterFrames = r.shutterOffsetFraction = r.verticalShift = v;
        r.fNumber = r.bladeRotation = r.centerBias = r.apertureAnisotropy = v;
        r.autoVerticalShift = r.bladeCount = r.distortionType = integer;
        r.dofDisplayThreshold = 0.001f * static_cast<float>(integer);
        return r;
    }
    static void expectAll(const CameraTimeSample& r, float v, int integer, const char* what) {
        for (float f : {r.filmWidth, r.apertureDiameter, r.imageDistance, r.focalLength,
                        r.focusDistance, r.zoomFactor, r.distortionAmount, r.vignettingAmount,
                        r.shutterFrames, r.shutterOffsetFraction, r.verticalShift, r.fNumber,
                        r.bladeRotation, r.centerBias, r.apertureAnisotropy, r.colorMultiplier.r})
            EXPECT_FLOAT_EQ(f, v) << what;
        EXPECT_FLOAT_EQ(r.colorMultiplier.g, 2 * v) << what;
        EXPECT_FLOAT_EQ(r.colorMultiplier.b, 3 * v) << what;
        // Not blended (nothing at render time reads it): the earlier record's, as the integers.
        EXPECT_EQ(r.dofDisplayThreshold, 0.001f * static_cast<float>(integer)) << what;
        EXPECT_EQ(r.autoVerticalShift, integer) << what;
        EXPECT_EQ(r.bladeCount, integer) << what;
        EXPECT_EQ(r.distortionType, integer) << what;
    }
    // The values 10, 20 and 40 are unevenly spaced, so a blend across the second interval (30)
    // differs from one across the first (15).
    CameraTimeSample records[3] = {record(10.0f, 1), record(20.0f, 2), record(40.0f, 3)};
};

// s maps to position s·(n−1): 0.25 is halfway between records 0 and 1 (15), 0.75 halfway between 1
// and 2 (30), and integers come from the lower record. s outside [0,1] clamps to the end records,
// and NaN gives the first.
TEST_F(Interpolation, BlendsNeighbouringRecords) {
    struct Case {
        double s;
        float v;
        int integer;
    } cases[] = {{0.0, 10.0f, 1}, {0.25, 15.0f, 1}, {0.5, 20.0f, 2}, {0.75, 30.0f, 2},
                 {1.0, 40.0f, 3}, {-0.5, 10.0f, 1}, {1.5, 40.0f, 3}, {NAN, 10.0f, 1}};
    for (const Case& c : cases)
        expectAll(interpolateCameraSample(records, 3, c.s), c.v, c.integer,
                  ("s = " + std::to_string(c.s)).c_str());
}

// One record is returned whatever s is; a count of 0 or a null array gives a record of zeros.
TEST_F(Interpolation, OneRecordOrNone) {
    for (double s : {0.0, 0.3, 1.0})
        expectAll(interpolateCameraSample(records + 1, 1, s), 20.0f, 2, "one record");
    const CameraTimeSample none = interpolateCameraSample(records, 0, 0.5);
    EXPECT_EQ(none.imageDistance, 0.0f);
    EXPECT_EQ(none.colorMultiplier.g, 0.0f);
    EXPECT_EQ(interpolateCameraSample(nullptr, 3, 0.5).filmWidth, 0.0f);
}

} // namespace
