/*
 * Holds three tabulated absorption spectra (ozone, mixed gases and water vapour) as wavelength and
 * coefficient pairs in ascending wavelength, and interpolates them linearly. A helper builds each
 * table and refuses arrays of mismatched length at compile time. absorptionAt answers 0 outside a
 * table's range.
 */
#include "plugins/sky/Absorption.h"

namespace QUtils {

namespace {

// Wavelengths must ascend, because absorptionAt stops at the first entry not below the query.
// There are no points between 355 and 445, so values there lie on a straight line between those
// two entries.
constexpr float kOzoneWavelengths[] = {
    300, 305, 310, 315, 320, 325, 330, 335, 340, 345, 350, 355, 445, 450, 455, 460,
    465, 470, 475, 480, 485, 490, 495, 500, 505, 510, 515, 520, 525, 530, 535, 540,
    545, 550, 555, 560, 565, 570, 575, 580, 585, 590, 595, 600, 605, 610, 620, 630,
    640, 650, 660, 670, 680, 690, 700, 710, 720, 730, 740, 750, 760, 770, 780, 790,
};
constexpr float kOzoneCoefficients[] = {
    10.0f,  4.8f,   2.7f,   1.35f,  0.8f,   0.38f,  0.16f,  0.075f, 0.04f,  0.019f, 0.007f,
    0.0f,   0.003f, 0.003f, 0.004f, 0.006f, 0.008f, 0.009f, 0.012f, 0.014f, 0.017f, 0.021f,
    0.025f, 0.03f,  0.035f, 0.04f,  0.045f, 0.048f, 0.057f, 0.063f, 0.07f,  0.075f, 0.08f,
    0.085f, 0.095f, 0.103f, 0.11f,  0.12f,  0.122f, 0.12f,  0.118f, 0.115f, 0.12f,  0.125f,
    0.13f,  0.12f,  0.105f, 0.09f,  0.079f, 0.067f, 0.057f, 0.048f, 0.036f, 0.028f, 0.023f,
    0.018f, 0.014f, 0.011f, 0.01f,  0.009f, 0.007f, 0.004f, 0.0f,   0.0f,
};

// Both ends are zero, so this band rises and falls within 759 to 771 and is zero outside it.
constexpr float kMixedGasWavelengths[] = {759, 760, 770, 771};
constexpr float kMixedGasCoefficients[] = {0.0f, 3.0f, 0.21f, 0.0f};

constexpr float kWaterVapourWavelengths[] = {689, 690, 700, 710, 720, 730, 740,
                                             750, 760, 770, 780, 790, 800};
constexpr float kWaterVapourCoefficients[] = {0.0f,    0.016f,  0.024f, 0.0125f,  1.0f,
                                              0.87f,   0.061f,  0.001f, 0.00001f, 0.00001f,
                                              0.0006f, 0.0175f, 0.036f};

// Deduces both array lengths, so a coefficient list of the wrong length fails to compile.
template <int N, int M>
constexpr AbsorptionTable table(const float (&wavelengths)[N], const float (&coefficients)[M]) {
    static_assert(N == M, "one coefficient per wavelength");
    return {wavelengths, coefficients, N};
}

// Pins the table lengths, so an entry added or dropped by mistake is caught at compile time.
static_assert(sizeof(kOzoneWavelengths) / sizeof(float) == 64);
static_assert(sizeof(kMixedGasWavelengths) / sizeof(float) == 4);
static_assert(sizeof(kWaterVapourWavelengths) / sizeof(float) == 13);

} // namespace

const AbsorptionTable kOzoneAbsorption = table(kOzoneWavelengths, kOzoneCoefficients);
const AbsorptionTable kMixedGasAbsorption = table(kMixedGasWavelengths, kMixedGasCoefficients);
const AbsorptionTable kWaterVapourAbsorption =
    table(kWaterVapourWavelengths, kWaterVapourCoefficients);

float absorptionAt(const AbsorptionTable& t, float wavelength) {
    // Tables of fewer than two points, NaN queries and wavelengths outside [first, last) answer 0,
    // so the last wavelength itself also answers 0.
    if (t.count < 2 || !(wavelength >= t.wavelengths[0]) ||
        wavelength >= t.wavelengths[t.count - 1])
        return 0.0f;
    int i = 1;
    // The loop terminates because the query is below the last wavelength; i ends at the first
    // entry not below it.
    while (t.wavelengths[i] < wavelength)
        ++i;
    const float w0 = t.wavelengths[i - 1];
    const float f = (wavelength - w0) / (t.wavelengths[i] - w0);
    // For example, ozone at 302.5 stops at i = 1 (305) with f = 0.5, giving 0.5 * 10 + 0.5 * 4.8 =
    // 7.4.
    return (1.0f - f) * t.coefficients[i - 1] + f * t.coefficients[i];
}

} // namespace QUtils
