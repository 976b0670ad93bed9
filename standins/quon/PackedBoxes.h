#pragma once
// Eight boxes in one cache line: each plane an 8-bit step above a base corner, the steps a
// power of two on each axis. Internal to the ray server's hierarchies, whose nodes of eight
// read half the lines they would with planes in single precision.
//
// The planes a box gets back (unpack) hold the box it was packed from: a low plane is never
// above the box's, a high plane never below. Unpacking is exact but for one rounding, the
// base's addition, which packing itself runs to choose the steps; every test that unpacks
// computes the same planes bit for bit, whatever instructions it uses.
#include <cstdint>

namespace QUtils {

struct alignas(64) PackedBoxes8 {
    float base[3] = {};
    int8_t exponent[3] = {}; // the step on each axis: 2^exponent
    uint8_t valid = 0;       // bit k: lane k holds a box
    uint8_t lo[3][8] = {};
    uint8_t hi[3][8] = {};

    // Packs the box of every lane k in `lanes` (bit k), whose planes on each axis are
    // loPlanes[axis][k] and hiPlanes[axis][k]; the other lanes hold none. False when a box is
    // inverted or has a plane beyond what the steps can reach (not finite, or near the largest
    // floats): the caller keeps the planes in single precision then.
    bool pack(const float loPlanes[3][8], const float hiPlanes[3][8], unsigned lanes);
    // The plane of step q on an axis, as every test computes it.
    float plane(int axis, unsigned q) const;
    static float step(int exponent);
};
static_assert(sizeof(PackedBoxes8) == 64);

inline float PackedBoxes8::step(int e) {
    // 2^e for the exponents packing chooses (-120..120), without a library call.
    const uint32_t bits = uint32_t(e + 127) << 23;
    float s;
    __builtin_memcpy(&s, &bits, sizeof s);
    return s;
}

inline float PackedBoxes8::plane(int axis, unsigned q) const {
    // The product is exact (8 bits times a power of two); only the sum rounds.
    return static_cast<float>(static_cast<int>(q)) * step(exponent[axis]) + base[axis];
}

} // namespace QUtils
