#pragma once
// Packed colour word of the irradiance samples: three signed 8-bit mantissas sharing one
// exponent. Byte 0 red, byte 1 green, byte 2 blue (two's complement, -128..127), byte 3 the
// exponent plus 128. A component is mantissa x 2^(byte3 - 135); the word 0 is black.
#include <cstdint>

struct RGBEColor {
    int8_t r;
    int8_t g;
    int8_t b;
    uint8_t e;
};
static_assert(sizeof(RGBEColor) == 4, "RGBEColor is one 32-bit word");

// Packs three components. Magnitudes below 1e-32 give the word 0. Magnitudes too large for
// the exponent byte (2^127 and above, infinities) saturate at the largest exponent instead
// of wrapping round to a tiny value; NaN components give black.
RGBEColor packRGBE(float red, float green, float blue);

// Unpacks into out[0..2] (red, green, blue).
void unpackRGBE(RGBEColor color, float out[3]);

inline uint32_t rgbeWord(RGBEColor c) {
    return static_cast<uint32_t>(static_cast<uint8_t>(c.r)) |
           static_cast<uint32_t>(static_cast<uint8_t>(c.g)) << 8 |
           static_cast<uint32_t>(static_cast<uint8_t>(c.b)) << 16 |
           static_cast<uint32_t>(c.e) << 24;
}
