#include "standins/quon/PackedBoxes.h"

#include <algorithm>
#include <cmath>

namespace QUtils {

namespace {

// Planes farther out than this are not packed: the steps that reach them, and their sums with
// the base, stay finite.
constexpr float kReach = 1e37f;
constexpr int kLowestExponent = -120;
constexpr int kHighestExponent = 120;

} // namespace

bool PackedBoxes8::pack(const float loPlanes[3][8], const float hiPlanes[3][8], unsigned lanes) {
    *this = PackedBoxes8();
    valid = static_cast<uint8_t>(lanes & 0xffu);
    for (int a = 0; a < 3; ++a) {
        for (int k = 0; k < 8; ++k) {
            // Lanes without a box hold an inverted one as well, though every test masks them.
            lo[a][k] = 255;
            hi[a][k] = 0;
        }
        if (!valid)
            continue;
        float low = kReach, high = -kReach;
        for (int k = 0; k < 8; ++k) {
            if (!(valid & (1u << k)))
                continue;
            const float l = loPlanes[a][k], h = hiPlanes[a][k];
            if (!(l >= -kReach && h <= kReach && l <= h))
                return false;
            low = std::min(low, l);
            high = std::max(high, h);
        }
        base[a] = low;
        // The smallest step whose 255th plane reaches the highest, as plane() computes it.
        int e = kLowestExponent;
        const double extent = double(high) - double(low);
        if (extent > 0.0) {
            int x = 0;
            std::frexp(extent / 255.0, &x); // 2^(x-1) <= extent / 255 < 2^x
            e = std::max(kLowestExponent, x - 1);
        }
        for (;; ++e) {
            if (e > kHighestExponent)
                return false;
            exponent[a] = static_cast<int8_t>(e);
            if (plane(a, 255) >= high)
                break;
        }
        const double s = double(step(e));
        for (int k = 0; k < 8; ++k) {
            if (!(valid & (1u << k)))
                continue;
            const float l = loPlanes[a][k], h = hiPlanes[a][k];
            unsigned ql =
                static_cast<unsigned>(std::clamp(std::floor((double(l) - low) / s), 0.0, 255.0));
            while (ql > 0 && plane(a, ql) > l)
                --ql;
            while (ql < 255 && plane(a, ql + 1) <= l)
                ++ql;
            unsigned qh =
                static_cast<unsigned>(std::clamp(std::ceil((double(h) - low) / s), 0.0, 255.0));
            while (qh < 255 && plane(a, qh) < h)
                ++qh;
            while (qh > 0 && plane(a, qh - 1) >= h)
                --qh;
            lo[a][k] = static_cast<uint8_t>(ql);
            hi[a][k] = static_cast<uint8_t>(qh);
        }
    }
    return true;
}

} // namespace QUtils
