#pragma once
// Four boxes side by side in single precision, and a ray's test of all four at once. Internal to
// the ray server's hierarchies.
//
// The test is conservative: it may report a box the exact test of the same (already widened)
// box misses by a rounding's width, never the other way round. Each distance it computes in
// single precision is off by at most a few units in its last place, relative to itself; the
// comparison grants both ends a margin of 2^-20 of their size, many times that error.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "standins/quon/Boxes.h"
#include "standins/quon/PackedBoxes.h"

namespace QUtils {

// lo[axis][lane], hi[axis][lane]; a lane without a box holds an inverted one, which no ray meets.
struct alignas(32) BoxLanes {
    float lo[3][4];
    float hi[3][4];

    BoxLanes() {
        for (int a = 0; a < 3; ++a)
            for (int k = 0; k < 4; ++k) {
                lo[a][k] = 1e30f;
                hi[a][k] = -1e30f;
            }
    }
    void set(int lane, const StaticBox& b) {
        for (int a = 0; a < 3; ++a) {
            lo[a][lane] = component(b.pmin, a);
            hi[a][lane] = component(b.pmax, a);
        }
    }
};

// A ray prepared for tests of four boxes at a time.
class LaneRay {
public:
    LaneRay(const Vector& origin, const Vector& direction) {
        for (int a = 0; a < 3; ++a) {
            const float o = component(origin, a), d = component(direction, a);
            origin_[a] = o;
            // Directions too small to invert finitely count as parallel to the axis.
            parallel_[a] = !(std::fabs(d) >= 1e-30f);
            inverse_[a] = parallel_[a] ? 0.0f : 1.0f / d;
            negative_[a] = inverse_[a] < 0.0f;
            anyParallel_ = anyParallel_ || parallel_[a];
            // Where in a BoxLanes the planes the ray meets first and last on this axis lie.
            const unsigned lo = unsigned(a) * 4, hi = 12 + unsigned(a) * 4;
            nearPlane_[a] = negative_[a] ? hi : lo;
            farPlane_[a] = negative_[a] ? lo : hi;
            // The same rows in a PackedBoxes8.
            const unsigned packedLo = unsigned(offsetof(PackedBoxes8, lo)) + unsigned(a) * 8;
            const unsigned packedHi = unsigned(offsetof(PackedBoxes8, hi)) + unsigned(a) * 8;
            nearRow_[a] = negative_[a] ? packedHi : packedLo;
            farRow_[a] = negative_[a] ? packedLo : packedHi;
        }
        wide_ = !anyParallel_ && hasWideTests();
#if defined(__SSE2__)
        for (int a = 0; a < 3; ++a) {
            originLanes_[a] = _mm_set1_ps(origin_[a]);
            inverseLanes_[a] = _mm_set1_ps(inverse_[a]);
        }
#endif
    }

    // The lanes (bit k for lane k) whose box the ray meets for a distance in [t0, t1]; entry[k]
    // receives the first such distance of each lane met.
    [[gnu::always_inline]] unsigned hits(const BoxLanes& b, double t0, double t1,
                                         float entry[4]) const {
        const float near0 = static_cast<float>(t0), far0 = static_cast<float>(t1);
#if defined(__SSE2__)
        __m128 tNear = _mm_set1_ps(near0), tFar = _mm_set1_ps(far0);
        if (!anyParallel_) {
            // Every axis bounds the distances: the planes met first and last, chosen once for
            // the ray, and its origin and inverse direction already side by side.
            const float* lanes = &b.lo[0][0];
            for (int a = 0; a < 3; ++a) {
                const __m128 nearPlane = _mm_load_ps(lanes + nearPlane_[a]);
                const __m128 farPlane = _mm_load_ps(lanes + farPlane_[a]);
                tNear = _mm_max_ps(
                    tNear, _mm_mul_ps(_mm_sub_ps(nearPlane, originLanes_[a]), inverseLanes_[a]));
                tFar = _mm_min_ps(
                    tFar, _mm_mul_ps(_mm_sub_ps(farPlane, originLanes_[a]), inverseLanes_[a]));
            }
            return met(tNear, tFar, entry);
        }
        for (int a = 0; a < 3; ++a) {
            const __m128 lo = _mm_load_ps(b.lo[a]), hi = _mm_load_ps(b.hi[a]);
            axis(a, negative_[a] ? hi : lo, negative_[a] ? lo : hi, tNear, tFar);
        }
        return met(tNear, tFar, entry);
#else
        unsigned mask = 0;
        for (int k = 0; k < 4; ++k) {
            float tNear = near0, tFar = far0;
            for (int a = 0; a < 3; ++a) {
                const float lo = b.lo[a][k], hi = b.hi[a][k], o = origin_[a];
                if (parallel_[a]) {
                    if (!(o >= lo && o <= hi))
                        tNear = std::numeric_limits<float>::infinity();
                    continue;
                }
                const float n = ((negative_[a] ? hi : lo) - o) * inverse_[a];
                const float f = ((negative_[a] ? lo : hi) - o) * inverse_[a];
                tNear = n > tNear ? n : tNear;
                tFar = f < tFar ? f : tFar;
            }
            entry[k] = tNear;
            if (tNear - std::fabs(tNear) * kSlack <= tFar + std::fabs(tFar) * kSlack)
                mask |= 1u << k;
        }
        return mask;
#endif
    }

    // The same for the eight packed boxes (bit k for lane k, lanes without a box never met),
    // entry[0..7]. The lanes and entries are the same bit for bit whichever instructions the
    // processor offers.
    unsigned hits8(const PackedBoxes8& b, double t0, double t1, float entry[8]) const {
        const float near0 = static_cast<float>(t0), far0 = static_cast<float>(t1);
        if (wide_)
            return hits8Wide(b, near0, far0, entry);
        return hits8Narrow(b, near0, far0, entry);
    }
    // Four lanes at a time, on any processor (hits8 takes eight at once where it can).
    unsigned hits8Narrow(const PackedBoxes8& b, float near0, float far0, float entry[8]) const;
    // True when the processor tests eight lanes at once.
    static bool hasWideTests();

    // True when a box met first at `entry` may still hold a hit nearer than t1.
    static bool before(float entry, double t1) {
        return entry - std::fabs(entry) * kSlack <= static_cast<float>(t1) * (1.0f + kSlack);
    }

private:
    static constexpr float kSlack = 1.0f / (1 << 20);
    // Eight lanes at once, for rays not parallel to an axis (see hasWideTests).
    unsigned hits8Wide(const PackedBoxes8& b, float near0, float far0, float entry[8]) const;
#if defined(__SSE2__)
    // One axis of the test: the ray's range narrowed to the slabs between the planes it meets
    // first and last on the axis (the low and high planes for an axis it runs parallel to).
    void axis(int a, __m128 nearPlane, __m128 farPlane, __m128& tNear, __m128& tFar) const {
        const __m128 o = _mm_set1_ps(origin_[a]);
        if (parallel_[a]) {
            const __m128 inf = _mm_set1_ps(std::numeric_limits<float>::infinity());
            const __m128 inside = _mm_and_ps(_mm_cmpge_ps(o, nearPlane), _mm_cmple_ps(o, farPlane));
            // Outside: an empty range; inside: no bound from this axis.
            tNear = _mm_max_ps(tNear, _mm_andnot_ps(inside, inf));
            tFar = _mm_min_ps(tFar,
                              _mm_or_ps(_mm_and_ps(inside, inf),
                                        _mm_andnot_ps(inside, _mm_sub_ps(_mm_setzero_ps(), inf))));
            return;
        }
        const __m128 inv = _mm_set1_ps(inverse_[a]);
        tNear = _mm_max_ps(tNear, _mm_mul_ps(_mm_sub_ps(nearPlane, o), inv));
        tFar = _mm_min_ps(tFar, _mm_mul_ps(_mm_sub_ps(farPlane, o), inv));
    }
    // The lanes whose range [tNear, tFar] is not empty, within the margins; tNear into entry.
    static unsigned met(__m128 tNear, __m128 tFar, float entry[4]) {
        const __m128 slack = _mm_set1_ps(kSlack);
        const __m128 sign = _mm_set1_ps(-0.0f);
        const __m128 nearMargin = _mm_mul_ps(_mm_andnot_ps(sign, tNear), slack);
        const __m128 farMargin = _mm_mul_ps(_mm_andnot_ps(sign, tFar), slack);
        const __m128 met = _mm_cmple_ps(_mm_sub_ps(tNear, nearMargin), _mm_add_ps(tFar, farMargin));
        _mm_storeu_ps(entry, tNear);
        return static_cast<unsigned>(_mm_movemask_ps(met));
    }
    __m128 originLanes_[3];
    __m128 inverseLanes_[3];
#endif
    float origin_[3];
    float inverse_[3];
    unsigned nearPlane_[3];
    unsigned farPlane_[3];
    unsigned nearRow_[3];
    unsigned farRow_[3];
    bool parallel_[3];
    bool negative_[3];
    bool anyParallel_ = false;
    bool wide_ = false;
};

} // namespace QUtils
