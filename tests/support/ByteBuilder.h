/*
 * Appends values to one growing byte string in call order, and each method returns the builder so
 * that calls chain. Integers of two, four or eight bytes go through le, signed ones after a cast
 * to the unsigned type of the same width. Floats first copy their bit pattern into an integer and
 * then are written as that integer.
 */
#pragma once
// Little-endian byte builder: tests build file images independently of the code under test.
#include <cstdint>
#include <cstring>
#include <string>

namespace qktest {

class ByteBuilder {
public:
    ByteBuilder& u8(uint8_t v) {
        bytes_.push_back(static_cast<char>(v));
        return *this;
    }
    ByteBuilder& u16(uint16_t v) { return le(v, 2); }
    ByteBuilder& u32(uint32_t v) { return le(v, 4); }
    ByteBuilder& u64(uint64_t v) { return le(v, 8); }
    // The cast keeps the two's-complement bits, so i32(-1) appends FF FF FF FF.
    ByteBuilder& i32(int32_t v) { return le(static_cast<uint32_t>(v), 4); }
    ByteBuilder& i64(int64_t v) { return le(static_cast<uint64_t>(v), 8); }
    ByteBuilder& f32(float v) {
        uint32_t u;
        std::memcpy(&u, &v, 4);
        return u32(u);
    }
    ByteBuilder& f64(double v) {
        uint64_t u;
        std::memcpy(&u, &v, 8);
        return u64(u);
    }
    ByteBuilder& raw(const std::string& s) {
        bytes_ += s;
        return *this;
    }
    ByteBuilder& raw(const void* p, size_t n) {
        bytes_.append(static_cast<const char*>(p), n);
        return *this;
    }
    // n copies of byte v
    ByteBuilder& fill(size_t n, uint8_t v = 0) {
        bytes_.append(n, static_cast<char>(v));
        return *this;
    }
    // s padded with NULs (or cut) to exactly n bytes
    ByteBuilder& fixed(const std::string& s, size_t n) {
        // For example, fixed("abc", 5) appends "abc\0\0", and fixed("abcdef", 3) appends "abc".
        std::string t = s.substr(0, n);
        t.resize(n, '\0');
        bytes_ += t;
        return *this;
    }
    size_t size() const { return bytes_.size(); }
    const std::string& str() const { return bytes_; }
    // The pointer stays valid only until the next append, which may reallocate the string.
    const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(bytes_.data()); }

private:
    ByteBuilder& le(uint64_t v, int n) {
        // Writes the least significant byte first, so u16(0x1234) appends 34 then 12.
        for (int i = 0; i < n; ++i)
            bytes_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        return *this;
    }
    std::string bytes_;
};

} // namespace qktest
