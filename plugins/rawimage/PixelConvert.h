#pragma once
// The reader's conversion of float components to the host's 16-bit components.
#include "standins/host/WinTypes.h"

#include <cmath>

namespace rawimage {

// Clamped to [0, 1]; a value that is not a number counts as 0.
inline float clampUnit(float v) {
    if (!(v >= 0.0f))
        return 0.0f;
    return v > 1.0f ? 1.0f : v;
}

// floor(v x 65535) of the clamped value.
inline WORD toWord(float v) {
    return static_cast<WORD>(std::floor(clampUnit(v) * 65535.0f));
}

// The mean of the three clamped values, as a 16-bit component.
inline WORD meanToWord(float r, float g, float b) {
    const float mean = (clampUnit(r) + clampUnit(g) + clampUnit(b)) / 3.0f;
    return static_cast<WORD>(std::floor(mean * 65535.0f));
}

} // namespace rawimage
