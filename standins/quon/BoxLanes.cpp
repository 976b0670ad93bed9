/*
 * Tests one ray against eight boxes packed in a PackedBoxes8, where each plane is a byte q decoded
 * as q * step(exponent) + base for its axis. The narrow path works on four boxes at a time with
 * SSE2 (or box by box without it); the wide path does all eight with AVX2, and it is only meant
 * for use when `hasWideTests` is true. Both answer a bit mask of the boxes the ray meets within
 * [near0, far0], limited to `b.valid`, and each box's entry distance.
 */
#include "standins/quon/BoxLanes.h"

#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Only x86 builds compile the AVX2 code and the processor check.
#define QK_WIDE_TESTS 1
#endif

namespace QUtils {

namespace {

#if defined(QK_WIDE_TESTS)
// The CPU-feature state is set up first because this runs during static initialisation, before
// other constructors may have done it.
bool processorTestsWide() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}
// Checked once, when the program starts.
const bool kWideTests = processorTestsWide();
#else
const bool kWideTests = false;
#endif

#if defined(__SSE2__)
// Steps q[0..3] of a packed row as planes: q * step + base, the product exact.
__m128 unpackRow(const uint8_t* row, __m128 step, __m128 base) {
    int32_t bytes;
    std::memcpy(&bytes, row, sizeof bytes);
    const __m128i zero = _mm_setzero_si128();
    // The four bytes are zero-extended to 16 and then 32 bits before conversion to float.
    const __m128i q = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
    return _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(q), step), base);
}
#endif

} // namespace

bool LaneRay::hasWideTests() {
    return kWideTests;
}

unsigned LaneRay::hits8Narrow(const PackedBoxes8& b, float near0, float far0,
                              float entry[8]) const {
#if defined(__SSE2__)
    unsigned mask = 0;
    // Each row holds one byte per box; nearRow_ and farRow_ are byte offsets into the struct
    // chosen for this ray.
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&b);
    // For an axis the ray runs parallel to, the rows are the low and high planes.
    for (int half = 0; half < 2; ++half) {
        __m128 tNear = _mm_set1_ps(near0), tFar = _mm_set1_ps(far0);
        for (int a = 0; a < 3; ++a) {
            const __m128 step = _mm_set1_ps(PackedBoxes8::step(b.exponent[a]));
            const __m128 base = _mm_set1_ps(b.base[a]);
            // Half 0 reads boxes 0 to 3 and half 1 reads boxes 4 to 7, four bytes further along
            // the row.
            const __m128 nearPlane = unpackRow(bytes + nearRow_[a] + 4 * half, step, base);
            const __m128 farPlane = unpackRow(bytes + farRow_[a] + 4 * half, step, base);
            axis(a, nearPlane, farPlane, tNear, tFar);
        }
        // Lane j of half h becomes bit 4h + j; box 5 is half 1, lane 1, bit 5.
        mask |= met(tNear, tFar, entry + 4 * half) << (4 * half);
    }
    // Lanes not marked valid are cleared whatever their test gave.
    return mask & b.valid;
#else
    unsigned mask = 0;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&b);
    for (int k = 0; k < 8; ++k) {
        float tNear = near0, tFar = far0;
        for (int a = 0; a < 3; ++a) {
            const float n = b.plane(a, bytes[nearRow_[a] + k]);
            const float f = b.plane(a, bytes[farRow_[a] + k]);
            const float o = origin_[a];
            if (parallel_[a]) {
                // A ray parallel to the slab misses when its origin lies outside it; an infinite
                // tNear stays infinite through the later axes because tn > infinity is never true.
                if (!(o >= n && o <= f))
                    tNear = std::numeric_limits<float>::infinity();
                continue;
            }
            // The slab's distances along the ray; entering the latest slab and leaving the
            // earliest one bounds the overlap.
            const float tn = (n - o) * inverse_[a], tf = (f - o) * inverse_[a];
            tNear = tn > tNear ? tn : tNear;
            tFar = tf < tFar ? tf : tFar;
        }
        // Entry is written for every box, hit or not, so only the mask tells which entries mean
        // anything.
        entry[k] = tNear;
        // Both bounds are widened in proportion to their size, so a ray that only touches an edge
        // is still counted after rounding.
        if (tNear - std::fabs(tNear) * kSlack <= tFar + std::fabs(tFar) * kSlack)
            mask |= 1u << k;
    }
    return mask & b.valid;
#endif
}

#if defined(QK_WIDE_TESTS)
// The same operations as the four-lane test, in the same order, on eight lanes: each lane's
// result is the same bit for bit.
__attribute__((target("avx2"))) unsigned LaneRay::hits8Wide(const PackedBoxes8& b, float near0,
                                                            float far0, float entry[8]) const {
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&b);
    __m256 tNear = _mm256_set1_ps(near0), tFar = _mm256_set1_ps(far0);
    for (int a = 0; a < 3; ++a) {
        const __m256 step = _mm256_set1_ps(PackedBoxes8::step(b.exponent[a]));
        const __m256 base = _mm256_set1_ps(b.base[a]);
        const __m256 o = _mm256_set1_ps(origin_[a]);
        const __m256 inv = _mm256_set1_ps(inverse_[a]);
        // Eight bytes of the row load at once and are zero-extended to eight 32-bit lanes.
        const __m256 nearPlane = _mm256_add_ps(
            _mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(
                              reinterpret_cast<const __m128i*>(bytes + nearRow_[a])))),
                          step),
            base);
        const __m256 farPlane =
            _mm256_add_ps(_mm256_mul_ps(_mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(
                                            reinterpret_cast<const __m128i*>(bytes + farRow_[a])))),
                                        step),
                          base);
        tNear = _mm256_max_ps(tNear, _mm256_mul_ps(_mm256_sub_ps(nearPlane, o), inv));
        tFar = _mm256_min_ps(tFar, _mm256_mul_ps(_mm256_sub_ps(farPlane, o), inv));
    }
    const __m256 slack = _mm256_set1_ps(kSlack);
    // -0.0 has only the sign bit set, so andnot with it clears the sign and gives absolute values.
    const __m256 sign = _mm256_set1_ps(-0.0f);
    const __m256 nearMargin = _mm256_mul_ps(_mm256_andnot_ps(sign, tNear), slack);
    const __m256 farMargin = _mm256_mul_ps(_mm256_andnot_ps(sign, tFar), slack);
    // The ordered comparison counts a lane holding NaN as a miss.
    const __m256 met =
        _mm256_cmp_ps(_mm256_sub_ps(tNear, nearMargin), _mm256_add_ps(tFar, farMargin), _CMP_LE_OS);
    // An unaligned store, so entry need not be 32-byte aligned.
    _mm256_storeu_ps(entry, tNear);
    // Movemask takes each lane's sign bit, which the comparison sets on a hit, so box k lands on
    // bit k.
    return static_cast<unsigned>(_mm256_movemask_ps(met)) & b.valid;
}
#else
// Without x86, the wide test runs the narrow one, and `hasWideTests` answers false.
unsigned LaneRay::hits8Wide(const PackedBoxes8& b, float near0, float far0, float entry[8]) const {
    return hits8Narrow(b, near0, far0, entry);
}
#endif

} // namespace QUtils
