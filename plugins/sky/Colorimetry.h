#pragma once
// Spectra and their conversion to colour: a spectrum is a value per wavelength (nm); the CIE
// 1964 10-degree observer, sampled every 5 nm from 360 to 710 nm and rounded to two decimals,
// turns it into CIE XYZ, and a fixed matrix turns XYZ into linear RGB of the CIE 1931 primaries
// with equal-energy white. Everything here reads constant tables only and is safe on any thread.

namespace QUtils {

// A spectral distribution: its value at a wavelength in nanometres.
class Spectrum {
public:
    virtual ~Spectrum() = default;
    virtual float value(float wavelength) const = 0;
};

// A spectrum sampled at `count` evenly spaced wavelengths from `start` to `end` (count >= 2);
// sample i lies at start + i * (end - start) / (count - 1). The values are not owned. Between
// samples the value is linear; at and beyond `end`, and below `start`, it is 0.
class RegularSpectrum : public Spectrum {
public:
    RegularSpectrum(float start, float end, int count, const float* values)
        : start(start), end(end), count(count), values(values) {}
    float value(float wavelength) const override;

    float start;
    float end;
    int count;
    const float* values;
};

struct XYZColor {
    float x, y, z;
};

struct RGBColor {
    float r, g, b;
};

// The colour-matching tables: 71 values each, at 360, 365, ..., 710 nm.
inline constexpr int kCmfCount = 71;
inline constexpr float kCmfStart = 360.0f;
inline constexpr float kCmfStep = 5.0f;
extern const float kCmfX[kCmfCount];
extern const float kCmfY[kCmfCount];
extern const float kCmfZ[kCmfCount];

// CIE XYZ of a spectrum: the spectrum sampled at the table's wavelengths, weighted by the
// colour-matching functions and summed, times the 5 nm step.
XYZColor spectrumToXYZ(const Spectrum& spectrum);

// XYZ of the constant spectrum 1, the white reference (Y = 5 x 23.33 = 116.65).
XYZColor flatSpectrumXYZ();

// XYZ to linear RGB of the CIE 1931 primaries with equal-energy white: the inverse of the
// matrix whose columns are R (0.488718, 0.176204, 0), G (0.31068, 0.812985, 0.0102048) and
// B (0.200602, 0.0108109, 0.989795).
inline constexpr float kXyzToRgb[3][3] = {
    {2.3706727f, -0.9000386f, -0.4706343f},
    {-0.5138832f, 1.4253021f, 0.0885812f},
    {0.0052981f, -0.0146949f, 1.0093970f},
};

// Linear RGB (CIE 1931 primaries, equal-energy white) of a CIE XYZ colour. Inline: the sky
// converts a colour every evaluation, where a call would cost a good part of the conversion.
inline RGBColor xyzToRgb(const XYZColor& c) {
    const auto& m = kXyzToRgb;
    return {m[0][0] * c.x + m[0][1] * c.y + m[0][2] * c.z,
            m[1][0] * c.x + m[1][1] * c.y + m[1][2] * c.z,
            m[2][0] * c.x + m[2][1] * c.y + m[2][2] * c.z};
}

} // namespace QUtils
