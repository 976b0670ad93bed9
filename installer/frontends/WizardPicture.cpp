/*
 * Checks and converts the archive's pictures: wholePicture tests that an entry's length covers its
 * two sides and every four-byte pixel, and pictureRgb turns such a picture into RGB or RGBA bytes.
 * pictureRgb does not check that the pixels are present, so callers must use wholePicture first.
 */
#include "installer/frontends/WizardPicture.h"

#include <cstddef>
#include <cstring>
#include <new>

namespace wizard {

namespace {

void readSides(const unsigned char* picture, uint32_t& width, uint32_t& height) {
    std::memcpy(&width, picture, 4);
    std::memcpy(&height, picture + 4, 4);
}

} // namespace

bool wholePicture(const unsigned char* entry, uint32_t length) {
    // Fewer than 8 bytes cannot hold the two 32-bit sides.
    if (entry == nullptr || length < 8) {
        return false;
    }
    uint32_t width = 0, height = 0;
    readSides(entry, width, height);
    if (width > uint32_t{INT32_MAX} || height > uint32_t{INT32_MAX}) {
        return false;
    }
    // By division: the product of two 32-bit sides and four bytes a pixel wraps in 64 bits.
    return width == 0 || height <= (length - 8) / 4 / width;
}

std::vector<unsigned char> pictureRgb(const unsigned char* picture, int& w, int& h, int depth) {
    uint32_t width = 0, height = 0;
    readSides(picture, width, height);
    // Zero sides on every early return.
    w = h = 0;
    // Keeps width × height × 4 within size_t, so count × depth (at most 4) cannot wrap.
    if (width > uint32_t{INT32_MAX} || height > uint32_t{INT32_MAX} ||
        (width != 0 && height > SIZE_MAX / 4 / width)) {
        return {};
    }
    const size_t count = size_t{width} * height;
    std::vector<unsigned char> out;
    try {
        out.resize(count * static_cast<size_t>(depth));
    } catch (const std::bad_alloc&) {
        return {};
    }
    const unsigned char* in = picture + 8;
    for (size_t i = 0; i < count; ++i) {
        // Input order is blue, green, red, so red comes from offset 2 and blue from offset 0.
        out[i * depth + 0] = in[i * 4 + 2];
        out[i * depth + 1] = in[i * 4 + 1];
        out[i * depth + 2] = in[i * 4 + 0];
        if (depth == 4) {
            out[i * depth + 3] = 255;
        }
    }
    w = static_cast<int>(width);
    h = static_cast<int>(height);
    return out;
}

} // namespace wizard
