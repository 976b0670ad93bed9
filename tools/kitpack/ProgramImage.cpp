/*
 * Finds the installer program's archive-offset word and builds the packed installer around it.
 * findArchiveOffsetWord scans the program for every copy of the mark and accepts exactly one that
 * has room for the word before it. packProgram calls it first, then checks both sizes before
 * building anything. It then copies the program, stores the program's size in that word and
 * appends the archive, so the stored value is where the archive begins in the packed file.
 */
#include "tools/kitpack/ProgramImage.h"

#include "installer/engine/payload/ArchiveFormat.h"
#include "installer/engine/payload/ArchiveOffset.h"

#include <climits>
#include <cstdint>
#include <string_view>

namespace {

// Spelled here, not taken from the engine, so the packer's own text is the only copy it sees.
constexpr std::string_view kMark("ARYIMAGEOFFSET_\0", kArchiveOffsetMarkSize);

} // namespace

bool findArchiveOffsetWord(const std::string& program, size_t* offset, std::string* error) {
    const std::string_view bytes(program);
    size_t found = std::string_view::npos;
    // Searching again from at + 1 rather than past the whole mark also finds copies that overlap
    // the previous one.
    for (size_t at = bytes.find(kMark); at != std::string_view::npos;
         at = bytes.find(kMark, at + 1)) {
        // A mark closer to the start than the word's size has no word before it, so it is not
        // counted; this also keeps the subtraction below from wrapping.
        if (at < kArchiveOffsetWordSize)
            continue;
        if (found != std::string_view::npos) {
            *error = "the archive-offset mark occurs more than once in the program";
            return false;
        }
        found = at;
    }
    if (found == std::string_view::npos) {
        *error = "the program holds no archive-offset word (mark \"ARYIMAGEOFFSET_\" not found)";
        return false;
    }
    *offset = found - kArchiveOffsetWordSize;
    return true;
}

bool packProgram(const std::string& program, const std::string& archive, std::string& packed,
                 std::string* error) {
    size_t word = 0;
    if (!findArchiveOffsetWord(program, &word, error))
        return false;
    // The value stored is the program's size, the archive's start in the packed file, so that size
    // must fit the 32-bit word.
    if (program.size() > UINT32_MAX) {
        *error = "the program is too large for a 32-bit archive offset";
        return false;
    }
    // The installer reads its whole archive in one call of at most INT_MAX bytes.
    if (archive.size() > static_cast<size_t>(INT_MAX)) {
        *error = "the archive is larger than the installer can read (2 GiB)";
        return false;
    }
    packed.clear();
    packed.reserve(program.size() + archive.size());
    packed = program;
    // The word is patched in the copy, after the assignment above, so the caller's program bytes
    // stay as given.
    writeLe32(reinterpret_cast<uint8_t*>(packed.data() + word),
              static_cast<uint32_t>(program.size()));
    packed += archive;
    return true;
}
