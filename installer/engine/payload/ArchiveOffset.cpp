#include "installer/engine/payload/ArchiveOffset.h"

namespace {

struct ArchiveOffsetWord {
    unsigned char offset[kArchiveOffsetWordSize]; // little-endian
    char mark[kArchiveOffsetMarkSize];
};

static_assert(sizeof(ArchiveOffsetWord) == kArchiveOffsetWordSize + kArchiveOffsetMarkSize);

// The only place the mark occurs in the program: the packer requires it exactly once.
__attribute__((used)) volatile ArchiveOffsetWord qkArchiveOffsetWord = {{0, 0, 0, 0},
                                                                        "ARYIMAGEOFFSET_"};

} // namespace

uint32_t storedArchiveOffset() {
    uint32_t value = 0;
    for (size_t i = 0; i < kArchiveOffsetWordSize; ++i)
        value |= static_cast<uint32_t>(qkArchiveOffsetWord.offset[i]) << (8 * i);
    return value;
}
