#pragma once
// The file-system side of map files: failure texts for the system's error codes, and where a
// save writes. A save follows the name through symbolic links to the file they lead to, writes
// the new content to a file created exclusively beside that file (so nothing else can be
// opened under the new name), gives it the old file's permission bits, and owner and group
// where the system allows, and renames it over the old file only once it was written whole.
#include <cstdint>
#include <string>

#include "platform/os/File.h"

// Words for one of the system's error codes (platform/os/LastError.h).
std::string systemErrorText(uint32_t code);

// Why a file could not be opened for reading: a folder, or the system's reason.
std::string openFailureText(const char* fileName, uint32_t code);

class MapFileReplacement {
public:
    MapFileReplacement() = default;
    // Removes the new file unless commit() has put it in place.
    ~MapFileReplacement();
    MapFileReplacement(const MapFileReplacement&) = delete;
    MapFileReplacement& operator=(const MapFileReplacement&) = delete;

    // Resolves the name and creates the new file beside its target. False (with reason()) when
    // the target is no file that can be written or nothing can be created beside it.
    bool begin(const char* fileName);
    // The new file, open for writing.
    os::File& file() { return file_; }
    // Closes the new file and renames it over the target. False with reason() when it fails.
    bool commit();
    const std::string& reason() const { return reason_; }
    // The file that is being replaced (links followed), in the system's own form.
    const std::string& target() const { return target_; }

private:
    void keepIdentityOf(const std::string& old);

    std::string target_;
    std::string temporary_;
    os::File file_;
    std::string reason_;
    bool committed_ = false;
};
