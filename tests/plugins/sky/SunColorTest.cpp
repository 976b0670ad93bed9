#include "plugins/sky/SunColor.h"

#include <cmath>

#include <gtest/gtest.h>

using namespace QUtils;

namespace {

constexpr double kPi = 3.14159265358979323846;

float zenithOfElevation(double degrees) {
    return static_cast<float>((90.0 - degrees) * kPi / 180.0);
}

double redOverBlue(const RGBColor& c) {
    return double(c.r) / c.b;
}
double mean(const RGBColor& c) {
    return (double(c.r) + c.g + c.b) / 3.0;
}

bool isBlack(const RGBColor& c) {
    return c.r == 0.0f && c.g == 0.0f && c.b == 0.0f;
}

bool isFinite(const RGBColor& c) {
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b);
}

SunColors sunAt(float zenith, float turbidity = 3.0f, bool exposure = false, float ozone = 0.35f,
                float water = 2.0f, double radius = kSunRadiusKm) {
    return computeSunColor(zenith, turbidity, ozone, radius, water, exposure);
}

TEST(SunColor, BlackBeyondTheSettingLimit) {
    for (bool exposure : {false, true}) {
        const SunColors below = sunAt(std::nextafter(kSunSetZenith, 2.0f), 3.0f, exposure);
        EXPECT_TRUE(isBlack(below.disc) && isBlack(below.light)) << exposure;
        const SunColors nan = sunAt(NAN, 3.0f, exposure);
        EXPECT_TRUE(isBlack(nan.disc) && isBlack(nan.light)) << exposure;
        const SunColors at = sunAt(kSunSetZenith, 3.0f, exposure);
        EXPECT_GT(mean(at.light), 0.0) << exposure;
        EXPECT_TRUE(isFinite(at.disc) && isFinite(at.light)) << exposure;
    }
}

TEST(SunColor, DiscIsLightOverTheSolidAngle) {
    for (bool exposure : {false, true})
        for (double size : {1.0, 0.25, 10.0}) {
            const double radius = kSunRadiusKm * size;
            const double ratio = radius / kSunDistanceKm;
            const double oneMinusCos = 1.0 - std::sqrt(1.0 - ratio * ratio);
            const SunColors s = sunAt(zenithOfElevation(40.0), 3.0f, exposure, 0.35f, 2.0f, radius);
            EXPECT_NEAR(s.disc.r, s.light.r / oneMinusCos, 1e-5 * s.disc.r);
            EXPECT_NEAR(s.disc.g, s.light.g / oneMinusCos, 1e-5 * s.disc.g);
            EXPECT_NEAR(s.disc.b, s.light.b / oneMinusCos, 1e-5 * s.disc.b);
        }
}

// A sun of no size covers no solid angle: its disc is black rather than infinite, and its light
// is that of any other size.
TEST(SunColor, SizeZeroGivesABlackDisc) {
    for (bool exposure : {false, true}) {
        const SunColors zero = sunAt(zenithOfElevation(40.0), 3.0f, exposure, 0.35f, 2.0f, 0.0);
        const SunColors one = sunAt(zenithOfElevation(40.0), 3.0f, exposure);
        EXPECT_TRUE(isBlack(zero.disc)) << exposure;
        EXPECT_EQ(zero.light.r, one.light.r);
        EXPECT_EQ(zero.light.g, one.light.g);
        EXPECT_EQ(zero.light.b, one.light.b);
    }
}

// The two flags scale the same spectrum differently. Flag set: the bins hold 456 times more and
// the light is xyzToRgb(XYZ / Yw) / pi. Flag clear: the light has the chromaticity of XYZ, its
// luminance (through the primaries) is c and its mean is 683 Y / (2 pi). Together:
// light(set) = light(clear) x (mean / c) x 2 x 456 / (683 Yw), with Yw = 116.65.
TEST(SunColor, ExposureFlagScalesTheLightByTheWhiteReference) {
    for (double elevation : {70.0, 40.0, 15.0}) {
        const RGBColor clear = sunAt(zenithOfElevation(elevation), 3.0f, false).light;
        const RGBColor set = sunAt(zenithOfElevation(elevation), 3.0f, true).light;
        ASSERT_GT(clear.b, 0.0f) << elevation; // nothing clipped
        const double c = 0.176204 * clear.r + 0.812985 * clear.g + 0.0108109 * clear.b;
        const double scale = mean(clear) / c * 2.0 * 456.0 / (683.0 * 116.65);
        EXPECT_NEAR(set.r, clear.r * scale, 1e-4 * set.r) << elevation;
        EXPECT_NEAR(set.g, clear.g * scale, 1e-4 * set.g) << elevation;
        EXPECT_NEAR(set.b, clear.b * scale, 1e-4 * set.b) << elevation;
    }
}

TEST(SunColor, SunLargerThanItsDistanceStaysFinite) {
    const SunColors s =
        sunAt(zenithOfElevation(40.0), 3.0f, false, 0.35f, 2.0f, 1e9 * kSunRadiusKm);
    EXPECT_TRUE(isFinite(s.disc));
    EXPECT_NEAR(s.disc.g, s.light.g, 1e-6 * s.light.g); // 1 - cos R = 1
}

TEST(SunColor, RedderAsTheSunSinks) {
    double previous = 0.0;
    for (double elevation : {80.0, 60.0, 30.0, 10.0, 3.0, 0.5}) {
        const double ratio = redOverBlue(sunAt(zenithOfElevation(elevation)).light);
        EXPECT_GT(ratio, previous) << elevation;
        previous = ratio;
    }
}

TEST(SunColor, RedderAsTurbidityGrows) {
    double previous = 0.0;
    for (float turbidity : {2.0f, 3.0f, 6.0f, 10.0f, 20.0f}) {
        const double ratio = redOverBlue(sunAt(zenithOfElevation(30.0), turbidity).light);
        EXPECT_GT(ratio, previous) << turbidity;
        previous = ratio;
    }
}

// With the exposure flag clear the light's mean is proportional to the luminance reaching the
// ground, so each absorber dims it.
TEST(SunColor, OzoneAndWaterVapourAbsorb) {
    const float zenith = zenithOfElevation(30.0);
    EXPECT_GT(mean(sunAt(zenith, 3.0f, false, 0.0f).light),
              mean(sunAt(zenith, 3.0f, false, 1.0f).light));
    EXPECT_GT(mean(sunAt(zenith, 3.0f, false, 0.35f, 0.0f).light),
              mean(sunAt(zenith, 3.0f, false, 0.35f, 100.0f).light));
}

TEST(SunColor, HighSunIsNearlyWhite) {
    for (bool exposure : {false, true}) {
        const RGBColor c = sunAt(zenithOfElevation(90.0), 2.0f, exposure).light;
        EXPECT_GT(c.b, 0.0f) << exposure;
        EXPECT_NEAR(redOverBlue(c), 1.0, 0.5) << exposure;
        EXPECT_GE(c.r, c.b) << exposure;
    }
}

} // namespace
