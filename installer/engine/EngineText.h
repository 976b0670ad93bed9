#pragma once
// Small text helpers shared by the engine's readers: bounded copies into fixed record fields,
// ASCII case-insensitive comparison and the lenient decimal reading of attribute values.
#include <cstddef>

namespace engine {

// Copies src (null reads as the empty text) into dst of `size` bytes: at most size - 1
// characters followed by a NUL. Nothing is written when size is 0.
void copyText(char* dst, size_t size, const char* src);

template <size_t N> void copyText(char (&dst)[N], const char* src) {
    copyText(dst, N, src);
}

// True when both texts are equal without regard to ASCII case.
bool equalsNoCase(const char* a, const char* b);

// The decimal value of a text: leading white space, an optional sign, digits; anything else
// ends the number; the empty text and null read as 0. Values beyond the int range saturate.
int decimalValue(const char* text);

} // namespace engine
