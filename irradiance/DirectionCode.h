#pragma once
// Quantised unit directions as two u16 codes: code[0] from z, code[1] from the azimuth.
#include <cstdint>

// code[0] = floor(65535 * clamp(0.5 + 0.5 z, 0, 1)),
// code[1] = floor(65535 * clamp(0.5 + 0.5 atan2(y, x) / pi, 0, 1)).
void encodeDirection(const float direction[3], uint16_t code[2]);

// The unit vector (sqrt(1 - z^2) cos a, sqrt(1 - z^2) sin a, z) with z = 2 (code[0] / 65535 - 0.5)
// and a = 2 pi (code[1] / 65535 - 0.5).
void decodeDirection(const uint16_t code[2], float direction[3]);
