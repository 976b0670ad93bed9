/*
 * Implements the helpers with ASCII-only case folding, so bytes outside A to Z must match exactly
 * and the locale plays no part.
 */
#include "installer/engine/EngineText.h"

#include <climits>
#include <cstring>

namespace engine {

namespace {

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

void copyText(char* dst, size_t size, const char* src) {
    if (size == 0)
        return;
    size_t n = 0;
    if (src != nullptr) {
        // The copy stops one byte short of `size` so that the NUL at `dst[n]` always fits; with
        // `size` 1 only the NUL is written.
        while (n + 1 < size && src[n] != '\0')
            ++n;
        std::memcpy(dst, src, n);
    }
    dst[n] = '\0';
}

bool equalsNoCase(const char* a, const char* b) {
    for (;; ++a, ++b) {
        // The NUL test follows the comparison, so texts of different lengths differ at the shorter
        // one's NUL. Neither pointer may be null.
        if (lowerAscii(*a) != lowerAscii(*b))
            return false;
        if (*a == '\0')
            return true;
    }
}

int decimalValue(const char* text) {
    if (text == nullptr)
        return 0;
    while (isBlank(*text))
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    long long value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Clamping at INT_MAX + 1 stops long digit runs from overflowing and still lets
        // "-2147483648" read as INT_MIN; a positive INT_MAX + 1 is cut to INT_MAX below.
        if (value > static_cast<long long>(INT_MAX) + 1)
            value = static_cast<long long>(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    return static_cast<int>(value);
}

} // namespace engine
