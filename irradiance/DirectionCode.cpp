/*
 * Packs a unit direction into two 16-bit codes, one from z and one from the azimuth, and unpacks
 * them back onto the unit sphere.
 */
#include "irradiance/DirectionCode.h"

#include <cmath>

namespace {

const float kPi = 3.1415927f;

uint16_t quantise(float unit) {
    // NaN fails both tests and ends at 0.
    if (!(unit > 0.0f))
        unit = 0.0f;
    // Scaled after clamping: 1.0 gives 65535 and 0.5 gives 32767.
    if (unit > 1.0f)
        unit = 1.0f;
    return static_cast<uint16_t>(std::floor(65535.0f * unit));
}

} // namespace

void encodeDirection(const float direction[3], uint16_t code[2]) {
    code[0] = quantise(0.5f + 0.5f * direction[2]);
    code[1] = quantise(0.5f + 0.5f * std::atan2(direction[1], direction[0]) / kPi);
}

void decodeDirection(const uint16_t code[2], float direction[3]) {
    const float z = 2.0f * (static_cast<float>(code[0]) / 65535.0f - 0.5f);
    const float azimuth = 2.0f * kPi * (static_cast<float>(code[1]) / 65535.0f - 0.5f);
    float s = 1.0f - z * z;
    // Guards sqrt against a slightly negative value caused by rounding.
    s = s > 0.0f ? std::sqrt(s) : 0.0f;
    direction[0] = s * std::cos(azimuth);
    direction[1] = s * std::sin(azimuth);
    direction[2] = z;
}
