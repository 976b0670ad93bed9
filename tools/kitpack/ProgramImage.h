#pragma once
// The installer program's archive-offset word (installer/engine/payload/ArchiveOffset.h): found by
// the mark "ARYIMAGEOFFSET_" and its NUL, which must occur exactly once in the program.
#include <cstddef>
#include <string>

// The offset of the word in the program's bytes: the four bytes before the mark.
bool findArchiveOffsetWord(const std::string& program, size_t* offset, std::string* error);

// The packed program: a copy of program whose offset word holds the program's size, followed by
// the archive. Refused when the program or the archive is too large for the installer to read.
bool packProgram(const std::string& program, const std::string& archive, std::string& packed,
                 std::string* error);
