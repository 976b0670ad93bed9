// Packed colours and direction codes.
#include <cmath>
#include <cstdint>
#include <limits>

#include <gtest/gtest.h>

#include "irradiance/DirectionCode.h"
#include "irradiance/RGBEColor.h"

namespace {

// Holds the input floats and the expected red, green, blue and exponent bytes; the exponent byte
// is compared through & 0xFF because p.e is unsigned.
struct RgbeCase {
    float r, g, b;
    int bytes[4];
};

// The largest magnitude is written as m x 2^(e-128) with m in [0.5, 1), and each channel becomes
// value / 2^(e-128) x 128, truncated. For example, 100 = 0.78125 x 2^7 gives e = 135, red 100,
// green 0 for 0.001, and blue 50.
TEST(RGBEColor, PacksKnownColours) {
    const RgbeCase cases[] = {
        {1.0f, 0.5f, 0.25f, {64, 32, 16, 129}},
        {-3.0f, 2.0f, 0.0f, {-96, 64, 0, 130}},
        {100.0f, 0.001f, 50.0f, {100, 0, 50, 135}},
        {0.0f, 0.0f, 0.0f, {0, 0, 0, 0}},
        {1e-33f, -5e-33f, 9.9e-33f, {0, 0, 0, 0}}, // below 1e-32: black
        {0.0f, -0.0f, 0.0f, {0, 0, 0, 0}},
        {0.75f, 0.0f, 0.0f, {96, 0, 0, 128}}, // 0.75 = 0.75 x 2^0
        {0.0f, 0.0f, -1.0f, {0, 0, -64, 129}},
    };
    for (const RgbeCase& c : cases) {
        const RGBEColor p = packRGBE(c.r, c.g, c.b);
        EXPECT_EQ(p.r, c.bytes[0]) << c.r << " " << c.g << " " << c.b;
        EXPECT_EQ(p.g, c.bytes[1]) << c.r << " " << c.g << " " << c.b;
        EXPECT_EQ(p.b, c.bytes[2]) << c.r << " " << c.g << " " << c.b;
        EXPECT_EQ(p.e, c.bytes[3] & 0xFF) << c.r << " " << c.g << " " << c.b;
    }
}

TEST(RGBEColor, WordLayoutIsRedGreenBlueExponent) {
    // red is in the low byte and the exponent in the high byte: 0x81 is e = 129, 0x10 is blue,
    // 0x20 is green, 0x40 is red. 0xA0 is -96 stored as a byte.
    EXPECT_EQ(rgbeWord(packRGBE(1.0f, 0.5f, 0.25f)), 0x81102040u);
    EXPECT_EQ(rgbeWord(packRGBE(-3.0f, 2.0f, 0.0f)), 0x820040A0u);
}

// Unpacking gives mantissa / 128 x 2^(e-128): 64 / 128 x 2^1 = 1, and -96 / 128 x 2^2 = -3.
TEST(RGBEColor, UnpacksMantissaTimesPowerOfTwo) {
    float out[3];
    unpackRGBE(RGBEColor{64, 32, 16, 129}, out);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[1], 0.5f);
    EXPECT_EQ(out[2], 0.25f);
    unpackRGBE(RGBEColor{-96, 64, 0, 130}, out);
    EXPECT_EQ(out[0], -3.0f);
    EXPECT_EQ(out[1], 2.0f);
    EXPECT_EQ(out[2], 0.0f);
    unpackRGBE(RGBEColor{0, 0, 0, 0}, out);
    EXPECT_EQ(out[0], 0.0f);
}

// The tolerance is the largest magnitude / 64, because the smaller channels share its exponent and
// lose precision.
TEST(RGBEColor, RoundTripKeepsSevenBitsOfTheLargest) {
    const float values[][3] = {{0.3f, 0.2f, 0.1f}, {1234.5f, -17.0f, 0.5f}, {-1e-20f, 3e-21f, 0}};
    for (const auto& v : values) {
        float out[3];
        unpackRGBE(packRGBE(v[0], v[1], v[2]), out);
        const float m = std::fabs(v[0]);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(out[i], v[i], m / 64.0f);
    }
}

TEST(RGBEColor, HugeMagnitudesSaturateInsteadOfWrapping) {
    // 2^127 and above do not fit the exponent byte; they must not come back tiny.
    const float huge[] = {std::ldexp(1.0f, 127), std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::infinity()};
    for (float h : huge) {
        // The channels clamp to the mantissa limits 127 and -128 with exponent 255, so unpacking
        // still gives a value above 1e38.
        const RGBEColor p = packRGBE(h, h / 2, -h);
        EXPECT_EQ(p.e, 255);
        EXPECT_EQ(p.r, 127);
        EXPECT_EQ(p.b, -128);
        float out[3];
        unpackRGBE(p, out);
        EXPECT_GT(out[0], 1e38f);
    }
    // Just below: the ordinary rule, exponent 127.
    const RGBEColor below = packRGBE(std::ldexp(1.0f, 126), 0, 0);
    EXPECT_EQ(below.e, 127 + 128);
    EXPECT_EQ(below.r, 64);
}

TEST(RGBEColor, NanGivesBlack) {
    // A NaN in any channel makes the whole word zero.
    const RGBEColor p = packRGBE(std::nanf(""), 1.0f, 1.0f);
    EXPECT_EQ(rgbeWord(p), 0u);
}

struct CodeCase {
    float d[3];
    uint16_t code[2];
};

// code[0] maps z from -1 to 0 and +1 to 65535, with 0 at 32767. code[1] maps the angle atan2(y, x)
// from -pi to 0 and +pi to 65535, so +x gives 32767, +y gives 49151 and -y gives 16383. A z
// outside [-1, 1] clamps to the end codes.
TEST(DirectionCode, EncodesKnownDirections) {
    const CodeCase cases[] = {
        {{0, 0, 1}, {65535, 32767}},     {{1, 0, 0}, {32767, 32767}},
        {{0, 1, 0}, {32767, 49151}},     {{0, 0, -1}, {0, 32767}},
        {{0, -1, 0}, {32767, 16383}},    {{-1, 0, 0}, {32767, 65535}}, // atan2(+0, -1) = pi
        {{-1, -0.0f, 0}, {32767, 0}},                                  // atan2(-0, -1) = -pi
        {{-0.0f, 0, 1}, {65535, 65535}}, // atan2(+0, -0) = pi: the sign of zero matters
        {{0, 0, 2}, {65535, 32767}},     // clamped
        {{0, 0, -2}, {0, 32767}},
    };
    for (const CodeCase& c : cases) {
        uint16_t code[2];
        encodeDirection(c.d, code);
        EXPECT_EQ(code[0], c.code[0]) << c.d[0] << " " << c.d[1] << " " << c.d[2];
        EXPECT_EQ(code[1], c.code[1]) << c.d[0] << " " << c.d[1] << " " << c.d[2];
    }
}

TEST(DirectionCode, NanCodesToZero) {
    const float d[3] = {std::nanf(""), 0, std::nanf("")};
    // The code starts at {1, 1}, so zeros after the call prove both entries were overwritten.
    uint16_t code[2] = {1, 1};
    encodeDirection(d, code);
    EXPECT_EQ(code[0], 0);
    EXPECT_EQ(code[1], 0);
}

// Unit vectors come back within 2e-3 on each axis, and the top code decodes to straight up.
TEST(DirectionCode, DecodeInvertsEncodeClosely) {
    const float dirs[][3] = {{0, 0, 1}, {0.6f, 0.8f, 0}, {-0.48f, 0.6f, 0.64f}, {0, -0.6f, -0.8f}};
    for (const auto& d : dirs) {
        uint16_t code[2];
        encodeDirection(d, code);
        float back[3];
        decodeDirection(code, back);
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(back[i], d[i], 2e-3f);
    }
    const uint16_t top[2] = {65535, 32767};
    float up[3];
    decodeDirection(top, up);
    EXPECT_FLOAT_EQ(up[2], 1.0f);
    EXPECT_NEAR(up[0], 0.0f, 1e-6f);
}

} // namespace
