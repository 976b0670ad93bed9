#pragma once
// The deterministic random stream every hair is generated from: seeded from a face and hair
// number, it gives the same draws in any thread and any order of requests.
//
// The state is 64 bits, of which only the low 48 matter between draws. A step runs the drand48
// linear congruence over the state and mixes 32 bits of the sine of the result into it; a draw
// is one step and bits 18-47 of the new state scaled to [0, 1). Every seeding is followed by
// one discarded step.
#include <bit>
#include <cstdint>

#include "plugins/fur/hair/HairSine.h"

namespace QUtils {

class HairRandomStream {
public:
    // Seeded with s (widened with its sign), followed by the discarded step.
    explicit HairRandomStream(int32_t seed, HairSineFunction sine = &hairStreamSine);
    // Not seeded yet (state 0, no step made): for a stream seeded later, at a time of the
    // caller's choosing.
    explicit HairRandomStream(HairSineFunction sine = &hairStreamSine) : state_(0), sine_(sine) {}

    void seed(int32_t s);
    // One step, then (state >> 18) * 2^-30.
    double draw();

    uint64_t state() const { return state_; }

    static constexpr uint64_t kMultiplier = 0x5DEECE66Dull;
    static constexpr uint64_t kAddend = 0xB;
    static constexpr uint64_t kMask48 = (uint64_t(1) << 48) - 1;

private:
    void step();

    uint64_t state_;
    HairSineFunction sine_;
};

inline void HairRandomStream::step() {
    uint64_t t = state_ * kMultiplier + kAddend;
    // The 64-bit value read as signed, shifted with its sign: at most 48 significant bits, so
    // the conversion to double is exact.
    double a = double(int64_t(t) >> 16);
    double q = sine_(a);
    uint64_t bits = std::bit_cast<uint64_t>(q);
    // Bytes 1 to 4 of the sine's little-endian bit pattern.
    uint64_t m = (bits >> 8) & 0xFFFFFFFFull;
    state_ = (t + m) & kMask48;
}

inline double HairRandomStream::draw() {
    step();
    return double(state_ >> 18) * double(9.313226e-10f);
}

inline void HairRandomStream::seed(int32_t s) {
    state_ = uint64_t(int64_t(s));
    step();
}

inline HairRandomStream::HairRandomStream(int32_t s, HairSineFunction sine) : sine_(sine) {
    seed(s);
}

} // namespace QUtils
