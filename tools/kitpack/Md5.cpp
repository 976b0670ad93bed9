/*
 * Computes MD5 digests incrementally. update feeds bytes through a 64-byte buffer and hands each
 * full block to block, which mixes it into the four-word state. finish appends the padding and the
 * bit length through update itself, so the last blocks take the same path, then writes the state
 * out byte by byte. digest wraps construction, update and finish for a single buffer. update and
 * finish share length_, buffer_ and buffered_, so finish must be the last call.
 */
#include "tools/kitpack/Md5.h"

#include <algorithm>
#include <cstring>

namespace {

// Additive constants of the 64 steps, indexed by step number.
constexpr uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};

// Left-rotation amounts, one per step; each round of 16 steps cycles through four values.
constexpr int kShifts[64] = {7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
                             5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20, 5, 9,  14, 20,
                             4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
                             6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21};

// s is always between 4 and 23 here, so neither shift is by 0 or 32.
uint32_t rotl(uint32_t x, int s) {
    return (x << s) | (x >> (32 - s));
}

} // namespace

Md5::Md5() : state_{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476} {}

void Md5::block(const uint8_t* p) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) {
        // Words are read little-endian: bytes 01 02 03 04 give 0x04030201.
        m[i] = static_cast<uint32_t>(p[4 * i]) | static_cast<uint32_t>(p[4 * i + 1]) << 8 |
               static_cast<uint32_t>(p[4 * i + 2]) << 16 |
               static_cast<uint32_t>(p[4 * i + 3]) << 24;
    }
    uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];
    for (int i = 0; i < 64; ++i) {
        uint32_t f;
        int g;
        // Each 16-step round uses its own mixing function and message-word order. In round two,
        // for example, step 17 reads word (5*17+1)%16 = 6.
        if (i < 16) {
            f = (b & c) | (~b & d);
            g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c);
            g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d;
            g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d);
            g = (7 * i) % 16;
        }
        // The new value goes into b while a, c and d take the values one place along.
        uint32_t next = b + rotl(a + f + kSines[i] + m[g], kShifts[i]);
        a = d;
        d = c;
        c = b;
        b = next;
    }
    // The block's result is added to the state rather than replacing it.
    state_[0] += a;
    state_[1] += b;
    state_[2] += c;
    state_[3] += d;
}

void Md5::update(const void* data, size_t length) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    length_ += length;
    // Bytes left over from an earlier call are topped up first; if the buffer is still short of 64
    // bytes, the call ends there.
    if (buffered_ > 0) {
        size_t take = std::min(length, sizeof buffer_ - buffered_);
        std::memcpy(buffer_ + buffered_, p, take);
        buffered_ += take;
        p += take;
        length -= take;
        if (buffered_ < sizeof buffer_)
            return;
        block(buffer_);
        buffered_ = 0;
    }
    // Whole blocks are processed straight from the input without copying; the rest is buffered for
    // the next call.
    for (; length >= 64; p += 64, length -= 64)
        block(p);
    std::memcpy(buffer_, p, length);
    buffered_ = length;
}

void Md5::finish(uint8_t digest[16]) {
    // The bit length is taken before padding, because the padding bytes also pass through update
    // and raise length_.
    const uint64_t bits = length_ * 8;
    const uint8_t pad = 0x80;
    update(&pad, 1);
    const uint8_t zero = 0;
    // Zeros are added until 56 bytes are buffered, leaving exactly 8 for the length. If the 0x80
    // byte left 57 or more buffered, this runs through a full block and starts again from 0.
    while (buffered_ != 56)
        update(&zero, 1);
    uint8_t tail[8];
    for (int i = 0; i < 8; ++i)
        tail[i] = static_cast<uint8_t>(bits >> (8 * i));
    update(tail, 8);
    // State words are written little-endian, state_[0] first.
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j)
            digest[4 * i + j] = static_cast<uint8_t>(state_[i] >> (8 * j));
    }
}

void Md5::digest(const void* data, size_t length, uint8_t out[16]) {
    Md5 md5;
    md5.update(data, length);
    md5.finish(out);
}
