#include "plugins/sky/Colorimetry.h"

namespace QUtils {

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

} // namespace QUtils
