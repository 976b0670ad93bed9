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

// Linear RGB (CIE 1931 primaries, equal-energy white) of a CIE XYZ colour.
RGBColor xyzToRgb(const XYZColor& xyz);

} // namespace QUtils
