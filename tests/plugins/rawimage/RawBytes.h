#pragma once
// Raw image files built byte by byte, independently of RIFile, and small helpers for the tests.
#include "ByteBuilder.h"
#include "common/ErrorMsg.h"

#include <array>
#include <cstdint>
#include <string>

namespace rawtest {

using Words = std::array<int32_t, 10>;

inline qktest::ByteBuilder& fileHeader(qktest::ByteBuilder& b, int64_t indexOffset = 0) {
    return b.raw("KTQN").i32(1).i32(2).i64(indexOffset).fill(12);
}

inline qktest::ByteBuilder& tagHeader(qktest::ByteBuilder& b, const Words& w) {
    for (int32_t v : w)
        b.i32(v);
    return b;
}

// An index record: the ten words and the offset.
inline qktest::ByteBuilder& infoTag(qktest::ByteBuilder& b, const Words& w, int32_t offset) {
    return tagHeader(b, w).i32(offset);
}

// An 80-byte channel record; the name is padded with zeros.
inline qktest::ByteBuilder& channelRecord(qktest::ByteBuilder& b, int32_t index, int32_t type,
                                          int32_t id, int32_t extra, const std::string& name) {
    return b.i32(index).i32(type).i32(id).i32(extra).fixed(name, 64);
}

inline std::string text(const ErrorMessageChain& chain) {
    char buffer[4096];
    chain.toText(buffer, sizeof buffer);
    return buffer;
}

inline int32_t wordAt(const std::string& bytes, size_t offset) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = v << 8 | static_cast<uint8_t>(bytes[offset + i]);
    return static_cast<int32_t>(v);
}

inline int64_t int64At(const std::string& bytes, size_t offset) {
    return static_cast<int64_t>(
        static_cast<uint32_t>(wordAt(bytes, offset)) |
        static_cast<uint64_t>(static_cast<uint32_t>(wordAt(bytes, offset + 4))) << 32);
}

} // namespace rawtest
