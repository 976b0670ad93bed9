/*
 * Checks the sun-and-sky model that a SunSkyModelHolder builds from a SunSkyParams record, and the
 * radiance it returns. setupSunSkyModel computes the zenith values, Perez coefficients, sun cone,
 * basis and colours. skyRadiance returns the radiance for a direction and a disc weight.
 * skyFromTheFields re-derives that radiance from the model's public fields in the same float
 * steps, so the holder's result can be compared bit for bit. A holder owns one model object that
 * each setup refills until release drops it; before the first setup it has none and gives black.
 */
#include "plugins/sky/SunSkyModel.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "plugins/sky/SunColor.h"

using QUtils::RGBColor;
using QUtils::Vector3;

namespace {

constexpr double kPi = 3.14159265358979323846;

// Unit vector with +z up: elevation 0 lies on the horizon and 90 points straight up, while azimuth
// turns from +x towards +y.
Vector3 direction(double elevationDeg, double azimuthDeg) {
    const double e = elevationDeg * kPi / 180.0, a = azimuthDeg * kPi / 180.0;
    return {static_cast<float>(std::cos(e) * std::cos(a)),
            static_cast<float>(std::cos(e) * std::sin(a)), static_cast<float>(std::sin(e))};
}

// Sun at the given elevation and an azimuth of 30°, with turbidity 3 unless another is given.
SunSkyParams sunAt(double elevationDeg, float turbidity = 3.0f) {
    SunSkyParams p;
    p.sunDirection = direction(elevationDeg, 30.0);
    p.turbidity = turbidity;
    return p;
}

// Dot product in double, so the orthonormality checks are not limited by float rounding of the
// sum.
double dot64(const Vector3& a, const Vector3& b) {
    return double(a.x) * b.x + double(a.y) * b.y + double(a.z) * b.z;
}

bool isFinite(const RGBColor& c) {
    return std::isfinite(c.r) && std::isfinite(c.g) && std::isfinite(c.b);
}

// CIE xy chromaticity of a linear RGB colour, through the primaries' RGB-to-XYZ matrix.
void chromaticity(const RGBColor& c, double& x, double& y) {
    const double X = 0.488718 * c.r + 0.31068 * c.g + 0.200602 * c.b;
    const double Y = 0.176204 * c.r + 0.812985 * c.g + 0.0108109 * c.b;
    const double Z = 0.0102048 * c.g + 0.989795 * c.b;
    x = X / (X + Y + Z);
    y = Y / (X + Y + Z);
}

// Sets the holder up and returns its model; the reference belongs to the holder, so it changes on
// that holder's next setup.
const SunSkyModel& setUp(SunSkyModelHolder& holder, const SunSkyParams& p) {
    holder.setupSunSkyModel(p);
    return *holder.model();
}

TEST(SunSkyModel, KnownZenithValuesForTheDefaultSun) {
    SunSkyModelHolder holder;
    const SunSkyModel& m = setUp(holder, SunSkyParams{});
    // 0.9553166 rad is acos(0.57735), about 54.74°; the squares are kept alongside the values.
    EXPECT_NEAR(m.sunZenith, 0.9553166f, 1e-7f);
    EXPECT_NEAR(m.zenithLuminance, 5840.103f, 5e-3f);
    EXPECT_NEAR(m.zenithX, 0.2440258f, 1e-7f);
    EXPECT_NEAR(m.zenithY, 0.2506416f, 1e-7f);
    EXPECT_FLOAT_EQ(m.turbidity, 3.0f);
    EXPECT_FLOAT_EQ(m.turbidity2, 9.0f);
    EXPECT_FLOAT_EQ(m.sunZenith2, m.sunZenith * m.sunZenith);

    SunSkyParams exposure;
    exposure.exposureModeFlag = 1;
    SunSkyModelHolder other;
    // The exposure flag gives a tenth of the zenith luminance: 584.0103 against 5840.103.
    EXPECT_NEAR(setUp(other, exposure).zenithLuminance, 584.0103f, 5e-4f);
}

// Looking straight up the Perez ratios are 1: the sky there has the zenith luminance (the RGB
// mean, flag clear) and the zenith chromaticity.
TEST(SunSkyModel, ZenithOfTheSkyIsTheZenithValues) {
    // 35.26° elevation matches the default sun, since 90° - 54.74° = 35.26°.
    for (double elevation : {60.0, 35.26, 10.0}) {
        SunSkyModelHolder holder;
        const SunSkyModel& m = setUp(holder, sunAt(elevation));
        const RGBColor c = holder.skyRadiance({0.0f, 0.0f, 1.0f}, 0.0f);
        EXPECT_NEAR((c.r + c.g + c.b) / 3.0, m.zenithLuminance, 1e-4 * m.zenithLuminance);
        double x, y;
        chromaticity(c, x, y);
        EXPECT_NEAR(x, m.zenithX, 2e-5) << elevation;
        EXPECT_NEAR(y, m.zenithY, 2e-5) << elevation;
    }
}

// With the exposure flag set the sky is scaled so that the flat spectrum's Y per 5 nm step maps to
// 1: straight up, the luminance of the RGB colour is Yz / (116.65 / 5).
TEST(SunSkyModel, ZenithOfTheExposureSkyIsScaledByTheWhiteReference) {
    for (double elevation : {60.0, 35.26, 10.0}) {
        SunSkyParams p = sunAt(elevation);
        p.exposureModeFlag = 1;
        SunSkyModelHolder holder;
        const SunSkyModel& m = setUp(holder, p);
        const RGBColor c = holder.skyRadiance({0.0f, 0.0f, 1.0f}, 0.0f);
        // Luminance here is the Y row of the matrix that chromaticity uses.
        const double luminance = 0.176204 * c.r + 0.812985 * c.g + 0.0108109 * c.b;
        EXPECT_NEAR(luminance, m.zenithLuminance / (116.65 / 5.0), 1e-4 * luminance) << elevation;
        double x, y;
        chromaticity(c, x, y);
        EXPECT_NEAR(x, m.zenithX, 2e-5) << elevation;
        EXPECT_NEAR(y, m.zenithY, 2e-5) << elevation;
    }
}

// The sky of a direction written out from the model's fields: the Perez distributions of x, y
// and luminance, each over its value at the zenith, in float as the model keeps them.
RGBColor skyFromTheFields(const SunSkyModel& m, const Vector3& dir) {
    // Perez form (1 + A e^(B / cos θ)) (1 + C e^(D γ) + E cos² γ), where θ is the angle from up
    // and γ the angle from the sun.
    auto perez = [](const float c[5], float cosTheta, float gamma, float cosGamma) {
        return (1.0f + c[0] * std::exp(c[1] / cosTheta)) *
               (1.0f + c[2] * std::exp(c[3] * gamma) + c[4] * cosGamma * cosGamma);
    };
    const Vector3& up = m.params.up;
    // cos θ is held to at most 1, and values below 0.001 or NaN are raised to 0.001. Directions at
    // or below the horizon therefore take the horizon's value, and B / cos θ stays finite.
    float cosTheta = std::min(up.x * dir.x + up.y * dir.y + up.z * dir.z, 1.0f);
    if (!(cosTheta > 0.001f))
        cosTheta = 0.001f;
    const Vector3& s = m.sunDirection;
    const float cosGamma = s.x * dir.x + s.y * dir.y + s.z * dir.z;
    // acos is used only inside (-1, 1); rounding past ±1 maps to π or 0 instead of NaN.
    const float gamma = cosGamma <= -1.0f  ? 3.1415927f
                        : cosGamma >= 1.0f ? 0.0f
                                           : std::acos(cosGamma);
    // The normalising term is the Perez value straight up: cos θ = 1, with γ equal to the sun's
    // zenith angle.
    const float ts = m.sunZenith, cosTs = std::cos(ts);
    const float x =
        m.zenithX * perez(m.perezX, cosTheta, gamma, cosGamma) / perez(m.perezX, 1.0f, ts, cosTs);
    const float y =
        m.zenithY * perez(m.perezY, cosTheta, gamma, cosGamma) / perez(m.perezY, 1.0f, ts, cosTs);
    float Y = m.zenithLuminance * perez(m.perezLuminance, cosTheta, gamma, cosGamma) /
              perez(m.perezLuminance, 1.0f, ts, cosTs);
    // A negative, infinite or NaN luminance becomes 0, keeping the sky dark but finite.
    if (!(Y >= 0.0f && Y <= std::numeric_limits<float>::max()))
        Y = 0.0f;
    RGBColor c{0.0f, 0.0f, 0.0f};
    // A y of 0 or below gives black and avoids the divisions by y.
    if (y > 0.0f) {
        if (m.params.exposureModeFlag == 0) {
            // Flag clear: the chromaticity becomes XYZ with Y = 1, is converted to RGB and scaled
            // so the RGB mean equals Y; a mean under 1e-6 leaves black.
            const RGBColor rgb = QUtils::xyzToRgb({x / y, 1.0f, (1.0f - x - y) / y});
            const float mean = (rgb.r + rgb.g + rgb.b) / 3.0f;
            if (mean >= 1e-6f)
                c = {rgb.r * (Y / mean), rgb.g * (Y / mean), rgb.b * (Y / mean)};
        } else {
            const float w = 1.0f / (QUtils::flatSpectrumXYZ().y / 5.0f);
            // Flag set: full XYZ is built from x, y and Y, scaled by w = 5 over the flat
            // spectrum's Y, then converted.
            c = QUtils::xyzToRgb({x * Y / y * w, Y * w, (1.0f - x - y) * Y / y * w});
        }
    }
    // The intensity multiplier applies last, in both branches.
    const float k = m.params.intensityMultiplier;
    return {c.r * k, c.g * k, c.b * k};
}

// The evaluation gives exactly the bits of the fields' formula, for suns high and low, clear and
// hazy skies, both exposure modes, and a holder set up again with another record (what it keeps
// of the sun follows the new one).
TEST(SunSkyModel, SkyIsTheFieldsFormulaBitForBit) {
    // Four suns × three turbidities × two modes give 24 setups of the same holder.
    SunSkyModelHolder reused;
    for (double sun : {75.0, 20.0, 2.0, -3.0})
        for (float turbidity : {1.5f, 3.0f, 12.0f})
            for (int exposure : {0, 1}) {
                SCOPED_TRACE(::testing::Message() << sun << " " << turbidity << " " << exposure);
                SunSkyParams p = sunAt(sun, turbidity);
                p.exposureModeFlag = exposure;
                // An invisible sun with weight 0 keeps the disc out, so only the sky formula is
                // compared; the 0.7 exercises the multiplier.
                p.invisible = 1;
                p.intensityMultiplier = 0.7f;
                const SunSkyModel& m = setUp(reused, p);
                for (int i = 0; i < 200; ++i) {
                    // For 200 directions, i % 20 steps elevation from -10° to 90° in 19 even steps
                    // and i / 20 gives azimuths 0° to 162° in 18° steps, so directions below the
                    // horizon are included.
                    const Vector3 d = direction(-10.0 + 100.0 * (i % 20) / 19.0, 18.0 * (i / 20));
                    const RGBColor got = reused.skyRadiance(d, 0.0f), want = skyFromTheFields(m, d);
                    // memcmp compares raw bits, so any change in the order of float operations
                    // fails here.
                    ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0) << i;
                }
            }
}

// The exposure flag changes the sky's scale, never its chromaticity.
TEST(SunSkyModel, ExposureFlagKeepsTheSkysColour) {
    SunSkyParams clear = sunAt(25.0);
    SunSkyParams set = clear;
    set.exposureModeFlag = 1;
    SunSkyModelHolder a, b;
    a.setupSunSkyModel(clear);
    b.setupSunSkyModel(set);
    for (const Vector3& d : {direction(80, 0), direction(20, 40), direction(5, 200)}) {
        const RGBColor ca = a.skyRadiance(d, 0.0f), cb = b.skyRadiance(d, 0.0f);
        // Each channel's flag-set over flag-clear ratio must agree with the blue one within 1e-5
        // of it.
        EXPECT_NEAR(cb.r / ca.r, cb.b / ca.b, 1e-5 * cb.b / ca.b);
        EXPECT_NEAR(cb.g / ca.g, cb.b / ca.b, 1e-5 * cb.b / ca.b);
    }
}

// The zenith luminance fit, written out: Yz = (4.0453 T - 4.9710) tan chi - 0.2155 T + 2.4192,
// chi = (4/9 - T/120)(pi - 2 theta_s), in units of 1000 with the exposure flag clear.
double zenithLuminanceFit(double turbidity, double sunZenith) {
    // The float casts of the zenith angle, π, 4/9 and chi mirror the model's float steps, so the
    // comparison can be tight.
    const double chi =
        (0.44444445 - turbidity / 120.0) * (double(3.1415927f) - 2.0 * double(float(sunZenith)));
    // The fit turns negative when 4.0453 T - 4.9710 is negative (T below about 1.229) against a
    // positive tan. It also turns negative when a sun below the horizon makes π - 2θs, and so tan
    // chi, negative against the other terms.
    return ((4.0453 * turbidity - 4.9710) * std::tan(double(float(chi))) - 0.2155 * turbidity +
            2.4192) *
           1000.0;
}

// Every positive turbidity follows the fit, also outside the usual 2..20; only a luminance the
// fit makes negative (a low sun, a very hazy sky, very clear air under a high sun) is held to 0.
TEST(SunSkyModel, ZenithLuminanceFollowsTheFitAndIsNeverNegative) {
    struct Case {
        double elevation;
        float turbidity;
        bool negative; // the fit itself is below 0
    } cases[] = {{35.26, 1.0f, false}, {10.0, 0.25f, false},  {35.26, 0.25f, true},
                 {60.0, 1.5f, false},  {35.26, 35.0f, false}, {20.0, 64.0f, true},
                 {0.6, 20.0f, true},   {-20.0, 3.0f, true},   {-16.7, 3.0f, true},
                 {1.0, 20.0f, true},   {0.05, 12.0f, true},   {-60.0, 8.0f, true},
                 {-16.5, 3.0f, false}};
    for (const Case& c : cases) {
        SunSkyModelHolder holder;
        const SunSkyModel& m = setUp(holder, sunAt(c.elevation, c.turbidity));
        EXPECT_EQ(m.turbidity, c.turbidity);
        const double fit = zenithLuminanceFit(c.turbidity, m.sunZenith);
        EXPECT_EQ(fit < 0.0, c.negative) << c.elevation << " " << c.turbidity << ": " << fit;
        // A negative fit gives zero zenith luminance and a sky that is black but finite.
        if (c.negative) {
            EXPECT_EQ(m.zenithLuminance, 0.0f) << c.elevation << " " << c.turbidity;
            const RGBColor sky = holder.skyRadiance(direction(30, 10), 0.0f);
            EXPECT_TRUE(isFinite(sky));
            EXPECT_EQ(sky.r, 0.0f);
        } else {
            EXPECT_NEAR(m.zenithLuminance, fit, 1e-6 * fit) << c.elevation << " " << c.turbidity;
        }
    }
    // Clear air with the default sun (turbidity 2's sky would give 3801.7).
    SunSkyParams clearAir;
    clearAir.turbidity = 1.0f;
    SunSkyModelHolder holder;
    // 1652.783 is the fit at T = 1 for the default sun's zenith angle.
    EXPECT_NEAR(setUp(holder, clearAir).zenithLuminance, 1652.783f, 2e-3f);
}

// Low turbidities make the luminance distribution change sign or overflow towards the horizon:
// the sky there is dark, never negative, infinite or NaN, and stays lit above.
TEST(SunSkyModel, SkyOfAnyPositiveTurbidityIsFiniteAndNotNegative) {
    for (float turbidity : {0.01f, 0.5f, 0.9f, 1.2f, 1.64f, 1.7f, 100.0f}) {
        for (double elevation : {60.0, 20.0, 2.0}) {
            SunSkyModelHolder holder;
            setUp(holder, sunAt(elevation, turbidity));
            // For each sun these directions cover straight up, mid-sky, near and at the horizon,
            // below it, and the sun's own direction.
            for (const Vector3& d :
                 {direction(90.0, 0.0), direction(45.0, 30.0), direction(3.0, 200.0),
                  direction(0.0, 0.0), direction(-30.0, 90.0), direction(elevation, 30.0)}) {
                const RGBColor sky = holder.skyRadiance(d, 0.0f);
                EXPECT_TRUE(isFinite(sky)) << turbidity << " " << elevation;
                EXPECT_GE(sky.r + sky.g + sky.b, 0.0f) << turbidity << " " << elevation;
            }
        }
    }
}

// A turbidity that is not a positive number gives the default record's sky.
TEST(SunSkyModel, TurbidityThatIsNotPositiveTakesTheDefault) {
    const float defaultTurbidity = SunSkyParams{}.turbidity;
    // Zero, negative zero, negative values, NaN and both infinities all count as not positive. The
    // record inside the model keeps the given value, which for NaN cannot compare equal.
    for (float given : {0.0f, -0.0f, -3.0f, NAN, INFINITY, -INFINITY}) {
        SunSkyModelHolder holder, reference;
        const SunSkyModel& m = setUp(holder, sunAt(20.0, given));
        const SunSkyModel& r = setUp(reference, sunAt(20.0, defaultTurbidity));
        EXPECT_EQ(m.turbidity, defaultTurbidity) << given;
        EXPECT_TRUE(std::isnan(given) || m.params.turbidity == given);
        EXPECT_EQ(m.zenithLuminance, r.zenithLuminance) << given;
        EXPECT_EQ(m.sunLightColor.g, r.sunLightColor.g) << given;
        for (const Vector3& d : {direction(0.0, 0.0), direction(-30.0, 90.0), direction(45, 30)})
            EXPECT_EQ(holder.skyRadiance(d, 0.0f).g, reference.skyRadiance(d, 0.0f).g) << given;
    }
}

TEST(SunSkyModel, BasisIsOrthonormalAroundTheSun) {
    // Length of the first auxiliary vector, used to put the sun exactly along it and opposite it,
    // where a cross product with it would vanish.
    const double n = std::sqrt(0.643782 * 0.643782 + 0.98432 * 0.98432 + 0.324632 * 0.324632);
    const Vector3 cases[] = {
        SunSkyParams{}.sunDirection,
        {0.0f, 0.0f, 1.0f},
        {static_cast<float>(0.643782 / n), static_cast<float>(0.98432 / n),
         static_cast<float>(0.324632 / n)}, // along the first auxiliary vector
        {static_cast<float>(-0.643782 / n), static_cast<float>(-0.98432 / n),
         static_cast<float>(-0.324632 / n)},
        direction(-10.0, 250.0),
    };
    for (const Vector3& d : cases) {
        SunSkyParams p;
        p.sunDirection = d;
        SunSkyModelHolder holder;
        const SunSkyModel& m = setUp(holder, p);
        EXPECT_NEAR(dot64(m.basis1, m.basis1), 1.0, 1e-6);
        EXPECT_NEAR(dot64(m.basis2, m.basis2), 1.0, 1e-6);
        EXPECT_NEAR(dot64(m.basis1, d), 0.0, 1e-6);
        EXPECT_NEAR(dot64(m.basis2, d), 0.0, 1e-6);
        EXPECT_NEAR(dot64(m.basis1, m.basis2), 0.0, 1e-6);
        // The model keeps the given sun direction unchanged, and getSunDirection returns it.
        EXPECT_EQ(m.sunDirection.x, d.x);
        EXPECT_EQ(holder.getSunDirection().z, d.z);
    }
}

// Along the first auxiliary vector the basis is built from the second one: b1 is the unit
// d x (0.432902, 0.43223, 0.908953), b2 the unit d x b1.
TEST(SunSkyModel, BasisAlongTheFirstAuxiliaryVectorUsesTheSecond) {
    const double n = std::sqrt(0.643782 * 0.643782 + 0.98432 * 0.98432 + 0.324632 * 0.324632);
    for (double sign : {1.0, -1.0}) {
        SunSkyParams p;
        p.sunDirection = {static_cast<float>(sign * 0.643782 / n),
                          static_cast<float>(sign * 0.98432 / n),
                          static_cast<float>(sign * 0.324632 / n)};
        SunSkyModelHolder holder;
        const SunSkyModel& m = setUp(holder, p);
        const Vector3& d = p.sunDirection;
        // Second auxiliary vector: b1 is the normalised d × a and b2 = d × b1, written out in
        // double.
        const double ax = 0.432902, ay = 0.43223, az = 0.908953;
        double b[3] = {d.y * az - d.z * ay, d.z * ax - d.x * az, d.x * ay - d.y * ax};
        const double len = std::sqrt(b[0] * b[0] + b[1] * b[1] + b[2] * b[2]);
        for (double& v : b)
            v /= len;
        EXPECT_NEAR(m.basis1.x, b[0], 1e-6) << sign;
        EXPECT_NEAR(m.basis1.y, b[1], 1e-6) << sign;
        EXPECT_NEAR(m.basis1.z, b[2], 1e-6) << sign;
        EXPECT_NEAR(m.basis2.x, d.y * b[2] - d.z * b[1], 1e-6) << sign;
        EXPECT_NEAR(m.basis2.y, d.z * b[0] - d.x * b[2], 1e-6) << sign;
        EXPECT_NEAR(m.basis2.z, d.x * b[1] - d.y * b[0], 1e-6) << sign;
    }
}

// cos R = sqrt(1 - (size × 695000 / 1.4914e8)²). Size 0 gives 1, and a ratio past 1, as with size
// 1e9, gives 0 rather than NaN.
TEST(SunSkyModel, SunCone) {
    struct Case {
        float size;
        double cosR;
    } cases[] = {{1.0f, std::sqrt(1.0 - std::pow(695000.0 / 1.4914e8, 2))},
                 {3.0f, std::sqrt(1.0 - std::pow(3 * 695000.0 / 1.4914e8, 2))},
                 {0.0f, 1.0},
                 {1e9f, 0.0}};
    for (const Case& c : cases) {
        SunSkyParams p;
        p.sizeMultiplier = c.size;
        SunSkyModelHolder holder;
        const SunSkyModel& m = setUp(holder, p);
        EXPECT_NEAR(m.sunCosRadius, c.cosR, 1e-7) << c.size;
        EXPECT_EQ(holder.getSunCosRadius(), m.sunCosRadius);
    }
    // At the default size cos R ≈ 0.99998914, so the light weight 1 / (1 - cos R) is about 92,000.
    EXPECT_NEAR(std::sqrt(1.0 - std::pow(695000.0 / 1.4914e8, 2)), 0.99998914, 1e-8);
}

// Light, disc and sky colours all scale linearly with the intensity multiplier; the sky is read
// with weight 1e5, so along the sun direction the disc term is included.
TEST(SunSkyModel, SunColoursFollowTheIntensityMultiplier) {
    SunSkyParams p = sunAt(40.0);
    SunSkyModelHolder one, scaled;
    const SunSkyModel& a = setUp(one, p);
    p.intensityMultiplier = 2.5f;
    const SunSkyModel& b = setUp(scaled, p);
    EXPECT_FLOAT_EQ(b.sunLightColor.r, 2.5f * a.sunLightColor.r);
    EXPECT_FLOAT_EQ(b.sunLightColor.b, 2.5f * a.sunLightColor.b);
    EXPECT_FLOAT_EQ(b.sunDiscColor.g, 2.5f * a.sunDiscColor.g);
    for (const Vector3& d : {direction(70, 10), direction(-5, 100), p.sunDirection}) {
        const RGBColor ca = one.skyRadiance(d, 1e5f), cb = scaled.skyRadiance(d, 1e5f);
        EXPECT_FLOAT_EQ(cb.r, 2.5f * ca.r);
        EXPECT_FLOAT_EQ(cb.g, 2.5f * ca.g);
    }
    // The model's colours are exactly those computeSunColor gives for its zenith angle, turbidity
    // 3 and the arguments shown.
    const QUtils::SunColors direct =
        QUtils::computeSunColor(a.sunZenith, 3.0f, 0.35f, QUtils::kSunRadiusKm, 2.0f, false);
    EXPECT_EQ(a.sunLightColor.r, direct.light.r);
    EXPECT_EQ(a.sunDiscColor.b, direct.disc.b);
}

// An elevation of 0.05° puts the zenith angle past kSunSetZenith: both sun colours are 0 while the
// sky above still has light.
TEST(SunSkyModel, BlackSunBelowTheLimitButTheSkyStays) {
    SunSkyModelHolder holder;
    const SunSkyModel& m = setUp(holder, sunAt(0.05));
    EXPECT_GT(m.sunZenith, QUtils::kSunSetZenith);
    EXPECT_EQ(m.sunLightColor.r, 0.0f);
    EXPECT_EQ(m.sunDiscColor.g, 0.0f);
    EXPECT_GT(holder.skyRadiance(direction(20, 0), 0.0f).g, 0.0f);
}

TEST(SunSkyModel, SkyBelowTheHorizonIsTheHorizonsSky) {
    SunSkyModelHolder holder;
    setUp(holder, sunAt(30.0));
    // Down to straight below, the sky stays lit and finite, since cos θ is held at 0.001.
    for (double elevation : {0.0, -1.0, -45.0, -90.0}) {
        const RGBColor c = holder.skyRadiance(direction(elevation, 120.0), 0.0f);
        EXPECT_TRUE(isFinite(c)) << elevation;
        EXPECT_GT(c.r + c.g + c.b, 0.0f) << elevation;
    }
    // Both below and at the horizon the zenith cosine counts as 0.001; at the same angle from
    // the sun they match.
    SunSkyParams p;
    p.sunDirection = {0.0f, 0.0f, 1.0f};
    setUp(holder, p);
    // 0.0573° is about 0.001 rad, so these directions sit just above and just below the horizon
    // and both count as cos θ = 0.001. With the sun at the zenith their γ differ by only about
    // 0.11°.
    const RGBColor low = holder.skyRadiance(direction(0.0573, 0.0), 0.0f);
    const RGBColor below = holder.skyRadiance(direction(-0.0573, 0.0), 0.0f);
    EXPECT_NEAR(low.g, below.g, 1e-2f * low.g);
}

class SunDisc : public ::testing::Test {
protected:
    void SetUp() override { holder.setupSunSkyModel(params); }
    // The disc's share: the radiance with weight a minus the radiance with weight 0.
    RGBColor added(const Vector3& d, float a) const {
        const RGBColor with = holder.skyRadiance(d, a), without = holder.skyRadiance(d, 0.0f);
        return {with.r - without.r, with.g - without.g, with.b - without.b};
    }
    SunSkyParams params = sunAt(45.0);
    SunSkyModelHolder holder;
};

TEST_F(SunDisc, WeightBlendsTheDiscIn) {
    const SunSkyModel& m = *holder.model();
    const double k = 1.0 / (1.0 - m.sunCosRadius);
    for (float a : {1e3f, 1e5f, 1e7f}) {
        // Blend weight a² / (k² + a²) with k = 1 / (1 - cos R). a = k gives 0.5, so with the
        // default k of about 92,000, a = 1e5 gives about 0.54 and 1e7 nearly 1.
        const double w = double(a) * a / (k * k + double(a) * a);
        const RGBColor c = added(params.sunDirection, a);
        EXPECT_NEAR(c.g, w * m.sunDiscColor.g, 1e-3 * m.sunDiscColor.g) << a;
    }
}

TEST_F(SunDisc, NoDiscWithoutWeightOrWhenInvisibleOrOutsideTheCone) {
    EXPECT_EQ(added(params.sunDirection, 0.0f).g, 0.0f);
    // A weight of 1e-13 adds nothing at the sun's own direction.
    EXPECT_EQ(added(params.sunDirection, 1e-13f).g, 0.0f);
    // Just outside the cone.
    const SunSkyModel& m = *holder.model();
    // 1.5 cone radii from the sun along basis1, clearly outside the cone.
    const double off = std::acos(double(m.sunCosRadius)) * 1.5;
    const Vector3 d{
        static_cast<float>(params.sunDirection.x * std::cos(off) + m.basis1.x * std::sin(off)),
        static_cast<float>(params.sunDirection.y * std::cos(off) + m.basis1.y * std::sin(off)),
        static_cast<float>(params.sunDirection.z * std::cos(off) + m.basis1.z * std::sin(off))};
    EXPECT_EQ(added(d, 1e6f).g, 0.0f);

    params.invisible = 1;
    holder.setupSunSkyModel(params);
    // An invisible sun adds no disc, even at its own direction with a large weight.
    EXPECT_EQ(added(params.sunDirection, 1e6f).g, 0.0f);
}

// A sun so small that cos R rounds to at least 0.999999 takes the weight a^2 / (1e36 + a^2).
// Its cone is too narrow for any float direction but its own, so the disc shows only there.
TEST_F(SunDisc, TinySunUsesTheFixedWeight) {
    params.sizeMultiplier = 0.1f;
    params.sunDirection = {0.0f, 0.0f, 1.0f};
    holder.setupSunSkyModel(params);
    const SunSkyModel& m = *holder.model();
    ASSERT_GE(m.sunCosRadius, 0.999999f);
    ASSERT_LT(m.sunCosRadius, 1.0f);
    EXPECT_EQ(added(direction(89.9, 0.0), 1e18f).g, 0.0f); // outside the cone
    const RGBColor on = added(params.sunDirection, 1e18f);
    // With a = 1e18 against the fixed 1e36, the weight a² / (1e36 + a²) is 0.5.
    EXPECT_NEAR(on.g, 0.5 * m.sunDiscColor.g, 1e-3 * m.sunDiscColor.g);
}

// Size 0 gives cos R = 1, where 1 / (1 - cos R) would be infinite. A weight of 1e30 must still
// leave a finite sky and no disc, while the sun still lights the scene.
TEST_F(SunDisc, SizeZeroAddsNothingAndStaysFinite) {
    params.sizeMultiplier = 0.0f;
    holder.setupSunSkyModel(params);
    const RGBColor c = holder.skyRadiance(params.sunDirection, 1e30f);
    EXPECT_TRUE(isFinite(c));
    EXPECT_EQ(added(params.sunDirection, 1e30f).g, 0.0f);
    EXPECT_EQ(holder.model()->sunDiscColor.r, 0.0f);
    EXPECT_GT(holder.model()->sunLightColor.r, 0.0f);
}

TEST(SunSkyModelHolder, EmptyUntilTheFirstUpdateAndReusedAfter) {
    SunSkyModelHolder holder;
    // Before setup there is no model and the sky is black whatever the weight; the direction has x
    // = 0.57735, that is 1/√3, and cos R is 1.
    EXPECT_EQ(holder.model(), nullptr);
    const RGBColor c = holder.skyRadiance({0.0f, 0.0f, 1.0f}, 1.0f);
    EXPECT_EQ(c.r + c.g + c.b, 0.0f);
    EXPECT_EQ(holder.getSunDirection().x, 0.57735026f);
    EXPECT_EQ(holder.getSunCosRadius(), 1.0f);

    holder.setupSunSkyModel(sunAt(30.0));
    const SunSkyModel* first = holder.model();
    ASSERT_NE(first, nullptr);
    holder.setupSunSkyModel(sunAt(60.0, 5.0f));
    // The second setup refills the same model object, so an earlier pointer sees the new record:
    // turbidity 5 and a 30° zenith angle for the 60° sun.
    EXPECT_EQ(holder.model(), first);
    EXPECT_EQ(first->params.turbidity, 5.0f);
    EXPECT_NEAR(first->sunZenith, 30.0 * kPi / 180.0, 1e-6);

    // release drops the model and returns the holder to its empty state.
    holder.release();
    EXPECT_EQ(holder.model(), nullptr);
}

} // namespace
