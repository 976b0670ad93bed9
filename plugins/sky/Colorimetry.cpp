#include "plugins/sky/Colorimetry.h"

namespace QUtils {

namespace {

// XYZ to linear RGB of the CIE 1931 primaries with equal-energy white: the inverse of the
// matrix whose columns are R (0.488718, 0.176204, 0), G (0.31068, 0.812985, 0.0102048) and
// B (0.200602, 0.0108109, 0.989795). Constant-initialised, so it is ready before any caller.
constexpr float kXyzToRgb[3][3] = {
    {2.3706727f, -0.9000386f, -0.4706343f},
    {-0.5138832f, 1.4253021f, 0.0885812f},
    {0.0052981f, -0.0146949f, 1.0093970f},
};

} // namespace

float RegularSpectrum::value(float wavelength) const {
    // A record with fewer than two samples or no values has no shape; it reads as 0 rather than
    // dividing by zero or reading what is not there.
    if (count < 2 || values == nullptr)
        return 0.0f;
    if (!(wavelength >= start) || wavelength >= end)
        return 0.0f;
    const double p = (double(wavelength) - start) * (count - 1) / (double(end) - start);
    const int k = static_cast<int>(p);
    if (k < 0 || k >= count - 1)
        return 0.0f;
    const double f = p - k;
    return static_cast<float>((1.0 - f) * values[k] + f * values[k + 1]);
}

XYZColor spectrumToXYZ(const Spectrum& spectrum) {
    float x = 0.0f, y = 0.0f, z = 0.0f;
    for (int i = 0; i < kCmfCount; ++i) {
        const float s = spectrum.value(kCmfStart + kCmfStep * static_cast<float>(i));
        x += s * kCmfX[i];
        y += s * kCmfY[i];
        z += s * kCmfZ[i];
    }
    return {x * kCmfStep, y * kCmfStep, z * kCmfStep};
}

XYZColor flatSpectrumXYZ() {
    static constexpr float kOnes[2] = {1.0f, 1.0f};
    return spectrumToXYZ(RegularSpectrum(0.0f, 1000.0f, 2, kOnes));
}

RGBColor xyzToRgb(const XYZColor& c) {
    const auto& m = kXyzToRgb;
    return {m[0][0] * c.x + m[0][1] * c.y + m[0][2] * c.z,
            m[1][0] * c.x + m[1][1] * c.y + m[1][2] * c.z,
            m[2][0] * c.x + m[2][1] * c.y + m[2][2] * c.z};
}

} // namespace QUtils
