/*
 * Computes the sun's colour in five steps. It bins the solar irradiance table into 114 bands of 4
 * nm, multiplies each band by five transmittances that depend on the air mass along the sun's
 * zenith angle, and integrates the result to XYZ. It then scales that colour to RGB for direct
 * light and, through the disc's solid-angle term, for the visible disc. Exposure mode and the
 * default mode normalise differently.
 */
#include "plugins/sky/SunColor.h"

#include <cmath>

#include "plugins/sky/Absorption.h"
#include "plugins/sky/SolarIrradiance.h"

namespace QUtils {

namespace {

constexpr double kPi = 3.14159265358979323846;

// The sun's spectrum is handled at 114 wavelengths 4 nm apart from 350 nm.
constexpr int kBands = 114;
constexpr float kFirstWavelength = 350.0f;
constexpr float kBandWidth = 4.0f;
constexpr float kSpanEnd = kFirstWavelength + kBands * kBandWidth; // 806 nm

// Bins the extraterrestrial spectrum into 114 bands of 4 nm from 350 nm.
void binSolarSpectrum(bool exposureMode, float bins[kBands]) {
    double sums[kBands] = {};
    // Each sample is weighted by the 20 cm^-1 grid step times 114, which is 2280. Without exposure
    // mode this is divided by 456 = 114 x 4 nm, giving 5.
    const double scale = exposureMode ? 20.0 * kBands : 20.0 * kBands / 456.0;
    for (int i = 0; i < kSolarSampleCount; ++i) {
        const double wavenumber = kSolarFirstWavenumber + kSolarWavenumberStep * i;
        // 1e7 / wavenumber turns cm^-1 into nm; for example, 20000 cm^-1 is 500 nm.
        const double wavelength = 1e9 * 0.01 / wavenumber; // nm
        // p equals (wavelength - 350) / 4. For 500 nm, p = 37.5, which lands in bin 37, covering
        // 498 to 502 nm. Only wavenumbers from about 12407 to 28571 cm^-1 fall inside the 350 to
        // 806 nm span.
        const double p = (wavelength - kFirstWavelength) * kBands / 456.0;
        const double k = std::floor(p);
        if (k < 0.0 || k >= kBands)
            continue;
        sums[static_cast<int>(k)] += scale * kSolarIrradiance[i];
    }
    for (int k = 0; k < kBands; ++k)
        bins[k] = static_cast<float>(sums[k]);
}

RGBColor scaled(const RGBColor& c, double s) {
    return {static_cast<float>(c.r * s), static_cast<float>(c.g * s), static_cast<float>(c.b * s)};
}

} // namespace

SunColors computeSunColor(float thetaS, float turbidity, float ozone, double sunRadiusKm,
                          float waterVapour, bool exposureMode) {
    const SunColors black{{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    // Written as a negated <= so that a NaN angle is also treated as set.
    if (!(thetaS <= kSunSetZenith))
        return black;

    float bins[kBands];
    binSolarSpectrum(exposureMode, bins);
    const RegularSpectrum solar(kFirstWavelength, kSpanEnd, kBands, bins);

    const double theta = thetaS;
    // At zenith, cos is 1 and the second term is about 0.0005, so the air mass is close to 1. The
    // term grows as the sun nears the horizon.
    const double airMass =
        1.0 / (std::cos(theta) + 0.15 * std::pow(93.885 - theta * 180.0 / kPi, -1.253));
    // Turbidity 3 gives beta = 0.0924. Turbidity 2, the range minimum, gives about 0.046.
    const double beta = 0.04608366 * turbidity - 0.04586026;

    float radiance[kBands];
    for (int j = 0; j < kBands; ++j) {
        const float wavelength = kFirstWavelength + kBandWidth * static_cast<float>(j);
        const double um = wavelength / 1000.0;
        const double ko = absorptionAt(kOzoneAbsorption, wavelength);
        const double kg = absorptionAt(kMixedGasAbsorption, wavelength);
        const double kwa = absorptionAt(kWaterVapourAbsorption, wavelength);
        const double rayleigh = std::exp(-0.008735 * airMass * std::pow(um, -4.08));
        const double aerosol = std::exp(-beta * airMass * std::pow(um, -1.3));
        const double ozoneT = std::exp(-ko * ozone * airMass);
        const double gas =
            std::exp(-1.41 * kg * airMass / std::pow(1.0 + 118.93 * kg * airMass, 0.45));
        const double wm = kwa * waterVapour * airMass;
        const double water = std::exp(-0.2385 * wm / std::pow(1.0 + 20.07 * wm, 0.45));
        radiance[j] =
            static_cast<float>(solar.value(wavelength) * rayleigh * aerosol * ozoneT * gas * water);
    }
    const XYZColor xyz =
        spectrumToXYZ(RegularSpectrum(kFirstWavelength, kSpanEnd, kBands, radiance));

    // The solid angle of the disc: 1 - cos of the sun's angular radius. A sun at least as wide
    // as its distance fills the hemisphere.
    const double ratio = sunRadiusKm / kSunDistanceKm;
    // With kSunRadiusKm the ratio is 0.00466, so oneMinusCos is about 1.086e-5. The fmin keeps the
    // square root real.
    const double oneMinusCos = 1.0 - std::sqrt(1.0 - std::fmin(ratio * ratio, 1.0));

    SunColors out = black;
    if (exposureMode) {
        // Divides by the Y of a flat spectrum, so a flat unit spectrum would have Y = 1.
        const double white = flatSpectrumXYZ().y;
        const RGBColor rgb =
            xyzToRgb({static_cast<float>(xyz.x / white), static_cast<float>(xyz.y / white),
                      static_cast<float>(xyz.z / white)});
        out.light = scaled(rgb, 1.0 / kPi);
        if (oneMinusCos > 0.0)
            out.disc = scaled(rgb, 1.0 / (oneMinusCos * kPi));
        return out;
    }
    // Also catches a NaN Y, and it keeps the next line from dividing by zero.
    if (!(xyz.y > 0.0f))
        return black;
    // Normalises to Y = 1 before conversion, then clamps negative channels, which can appear out
    // of gamut.
    RGBColor rgb = xyzToRgb({xyz.x / xyz.y, 1.0f, xyz.z / xyz.y});
    rgb.r = std::fmax(rgb.r, 0.0f);
    rgb.g = std::fmax(rgb.g, 0.0f);
    rgb.b = std::fmax(rgb.b, 0.0f);
    const double mean = (double(rgb.r) + rgb.g + rgb.b) / 3.0;
    if (!(mean > 0.0))
        return black;
    // Scales so the mean of the three channels is 683 * Y / (2 pi).
    out.light = scaled(rgb, 683.0 * xyz.y / mean / (2.0 * kPi));
    if (oneMinusCos > 0.0)
        out.disc = scaled(out.light, 1.0 / oneMinusCos);
    return out;
}

} // namespace QUtils
