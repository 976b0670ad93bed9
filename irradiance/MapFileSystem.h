#pragma once
// The file-system side of map files: failure texts for the system's error codes, and where a
// save writes. A save follows the name through symbolic links to the file they lead to (only
// through links that no other user can have planted: platform/os/ReplaceFile.h), writes the
// new content to a file beside that file (platform/os/StagedFile.h), gives it the old file's
// permission bits, and owner and group where the system allows, and renames it over the old
// file only once it was written whole.
#include <cstdint>
#include <string>

#include "platform/os/File.h"
#include "platform/os/StagedFile.h"

// Words for one of the system's error codes (platform/os/LastError.h).
std::string systemErrorText(uint32_t code);

// Why a file could not be opened for reading: a folder, or the system's reason.
std::string openFailureText(const char* fileName, uint32_t code);

class MapFileReplacement {
public:
    MapFileReplacement() = default;
    // Nothing takes the target's name unless commit() has put the new file in place.
    ~MapFileReplacement() = default;
    MapFileReplacement(const MapFileReplacement&) = delete;
    MapFileReplacement& operator=(const MapFileReplacement&) = delete;

    // Finds the file the name leads to and starts the new file beside it. False (with
    // reason()) when the target is no file that can be written, a link on the way may not be
    // followed, or nothing can be created beside it.
    bool begin(const char* fileName);
    // The new file, open for writing.
    os::File& file() { return file_; }
    // Closes the new file and renames it over the target. False with reason() when it fails.
    bool commit();
    const std::string& reason() const { return reason_; }

private:
    os::StagedFile staged_;
    os::File file_;
    std::string reason_;
};
