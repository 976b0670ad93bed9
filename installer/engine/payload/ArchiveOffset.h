#pragma once
// The archive-offset word of the installer program. The program image holds, in its initialised
// data, a 32-bit little-endian word with the file offset at which the payload archive begins
// inside the program's own file, followed directly by the NUL-terminated mark "ARYIMAGEOFFSET_".
// The packer finds the word by its mark and stores the program's size in it after any stripping;
// an unpacked program holds 0. The word is volatile, so the compiler cannot fold it to its
// initial value.
#include <cstddef>
#include <cstdint>

inline constexpr size_t kArchiveOffsetWordSize = 4;
inline constexpr size_t kArchiveOffsetMarkSize = 16; // the mark with its terminating NUL

// The offset the program image holds.
uint32_t storedArchiveOffset();
