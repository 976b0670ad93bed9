#pragma once
// The analytic daylight model shared by the sky texture and the sun light: from the settings of
// a SunSkyParams record it computes, once per update, the zenith luminance and chromaticity, the
// Perez distribution coefficients, the size of the sun disc and the sun's colours; afterwards
// the sky colour of any direction is a cheap read-only evaluation, safe from many threads.
#include <memory>

#include "plugins/sky/Colorimetry.h"
#include "plugins/sky/SunSkyParams.h"

// The computed model. Any positive turbidity is used as given; one that is not positive or not
// finite is replaced by the default record's (the record keeps the value as given).
struct SunSkyModel {
    float sunZenith;                // theta_s = acos(up . sun direction), radians
    float sunZenith2;               // theta_s^2
    float sunZenith3;               // theta_s^3
    float turbidity;                // T
    float turbidity2;               // T^2
    float chi;                      // (4/9 - T/120)(pi - 2 theta_s)
    float zenithLuminance;          // Yz, never negative
    float zenithX;                  // xz
    float zenithY;                  // yz
    float perezLuminance[5];        // A..E of luminance
    float perezX[5];                // A..E of chromaticity x
    float perezY[5];                // A..E of chromaticity y
    QUtils::RGBColor sunDiscColor;  // radiance of the visible disc, times the intensity multiplier
    QUtils::RGBColor sunLightColor; // colour for direct light, times the intensity multiplier
    float sunCosRadius;             // cosR, cosine of the sun's angular radius
    QUtils::Vector3 basis1;         // unit, perpendicular to the sun direction
    QUtils::Vector3 basis2;         // unit, perpendicular to the sun direction and basis1
    QUtils::Vector3 sunDirection;
    QUtils::Vector3 position;
    SunSkyParams params; // the last record handed to setupSunSkyModel
};

// Owns one SunSkyModel, made by the first update and reused by later ones.
class SunSkyModelHolder {
public:
    SunSkyModelHolder() = default;
    SunSkyModelHolder(const SunSkyModelHolder&) = delete;
    SunSkyModelHolder& operator=(const SunSkyModelHolder&) = delete;

    // Recomputes every field of the model from the record. Not to be called while other threads
    // read the model.
    void setupSunSkyModel(const SunSkyParams& params);

    // The sky's RGB radiance in the unit world direction `dir`. discWeight (the caller's
    // sharpness of the sun disc) blends the disc in: 0 draws no disc. An empty holder is black.
    QUtils::RGBColor skyRadiance(const QUtils::Vector3& dir, float discWeight) const;

    // The sun direction of the last record (the default direction before the first update) and
    // the cosine of the sun disc's angular radius (1 before the first update).
    QUtils::Vector3 getSunDirection() const;
    float getSunCosRadius() const;

    // The model, or null before the first update.
    const SunSkyModel* model() const { return model_.get(); }

    // Deletes the model; the holder is empty again.
    void release() { model_.reset(); }

private:
    std::unique_ptr<SunSkyModel> model_;
    // Set with the model: the Perez distributions of x, y and luminance at the zenith, the
    // exposure mode's white scale and the disc's size 1 / (1 - cosR).
    struct {
        float x = 1.0f, y = 1.0f, luminance = 1.0f, whiteScale = 1.0f, disc = 1e18f;
    } zenith_;
};
