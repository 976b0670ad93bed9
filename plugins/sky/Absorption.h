#pragma once
// Absorption coefficients of the atmosphere's ozone, mixed gases and water vapour by wavelength,
// as piecewise-linear tables; they attenuate the sun's spectrum on its way to the ground.

namespace QUtils {

// A table of (wavelength nm, coefficient) pairs in increasing wavelength.
struct AbsorptionTable {
    const float* wavelengths;
    const float* coefficients;
    int count;
};

// Ozone (cm^-1, 64 entries), mixed gases (4 entries) and water vapour (13 entries).
extern const AbsorptionTable kOzoneAbsorption;
extern const AbsorptionTable kMixedGasAbsorption;
extern const AbsorptionTable kWaterVapourAbsorption;

// The coefficient at a wavelength: 0 below the first wavelength and at or above the last,
// linear between neighbouring entries otherwise.
float absorptionAt(const AbsorptionTable& table, float wavelength);

} // namespace QUtils
