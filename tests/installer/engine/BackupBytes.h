#pragma once
// What the tests of backup files build their expectations from, independently of the writer:
// the file's header (its text and a NUL, pinned byte for byte) and the check sum of a content.
#include "installer/engine/records/BackupFile.h"

#include <cstdint>
#include <string>

namespace qktest {

inline const std::string kBackupHeader("Dravo Software installer backup file.\n\0", 39);

// The check sum of a file that holds `content`: its size's low 32 bits, then xorChecksum.
inline uint32_t sumOf(const std::string& content) {
    uint32_t sum = static_cast<uint32_t>(content.size());
    xorChecksum(sum, reinterpret_cast<const unsigned char*>(content.data()),
                static_cast<int32_t>(content.size()));
    return sum;
}

} // namespace qktest
