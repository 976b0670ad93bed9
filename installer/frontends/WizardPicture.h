#pragma once
// The wizard's pictures as the archive holds them: u32 width, u32 height, then width x height
// pixels of four bytes each (blue, green, red, a fourth byte that is not shown), rows from top
// to bottom. Both sides come from the package, so every size is checked before it is used.
#include <cstdint>
#include <vector>

namespace wizard {

// True when the entry of `length` bytes holds its two sides and all their pixels, and each
// side is one a window can show (at most INT32_MAX).
bool wholePicture(const unsigned char* entry, uint32_t length);

// The pixels of a picture whose pixels are all there, as RGB (depth 3) or opaque RGBA (depth
// 4) bytes, with its sides in w and h. A side no window can show, or pixels that do not fit
// in memory, give no bytes and 0 x 0.
std::vector<unsigned char> pictureRgb(const unsigned char* picture, int& w, int& h, int depth);

} // namespace wizard
