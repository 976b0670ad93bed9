/*
 * Converts between three float components and the packed shared-exponent word. packRGBE takes the
 * binary exponent of the largest magnitude as the shared one, scales every component by the same
 * factor and truncates each toward zero into -128..127; unpackRGBE multiplies each mantissa back
 * by 2^(e - 135).
 */
#include "irradiance/RGBEColor.h"

#include <cmath>

namespace {

int8_t mantissa(float component, float scale) {
    // The largest component lands just below 128; rounding in the scale product can reach it.
    float v = std::trunc(component * scale);
    if (v > 127.0f)
        v = 127.0f;
    if (v < -128.0f)
        v = -128.0f;
    return static_cast<int8_t>(v);
}

} // namespace

RGBEColor packRGBE(float red, float green, float blue) {
    RGBEColor out{0, 0, 0, 0};
    if (std::isnan(red) || std::isnan(green) || std::isnan(blue))
        return out;
    float m = std::fabs(red);
    if (std::fabs(green) > m)
        m = std::fabs(green);
    if (std::fabs(blue) > m)
        m = std::fabs(blue);
    if (m < 1e-32f)
        return out;
    int e = 0;
    float f = std::isinf(m) ? 1.0f : std::frexp(m, &e);
    if (std::isinf(m) || e > 127) {
        // Beyond the exponent byte: saturate at the largest exponent rather than wrap.
        const float scale = std::ldexp(1.0f, -120);
        out.r = mantissa(red, scale);
        out.g = mantissa(green, scale);
        out.b = mantissa(blue, scale);
        out.e = 255;
        return out;
    }
    // frexp gives f in [0.5, 1), so the largest component maps to f x 128, in [64, 128). Example:
    // m = 3 gives f = 0.75, e = 2 and scale 32, so 3 becomes 96 and the exponent byte 130;
    // unpacking gives 96 x 2^(130 - 135) = 3.
    const float scale = f * 128.0f / m;
    out.r = mantissa(red, scale);
    out.g = mantissa(green, scale);
    out.b = mantissa(blue, scale);
    out.e = static_cast<uint8_t>((e + 128) & 0xFF);
    return out;
}

void unpackRGBE(RGBEColor color, float out[3]) {
    const int exponent = static_cast<int>(color.e) - 135;
    out[0] = std::ldexp(static_cast<float>(color.r), exponent);
    out[1] = std::ldexp(static_cast<float>(color.g), exponent);
    out[2] = std::ldexp(static_cast<float>(color.b), exponent);
}
