#pragma once
// Writes payload archives in the installer's layout (installer/engine/payload/ArchiveFormat.h): the
// header with its totals and count, one 608-byte entry header with the MD5 digest of the
// uncompressed data and a zlib stream per entry, and the end entry.
#include <cstdint>
#include <string>
#include <vector>

class ArchiveWriter {
public:
    // zlib compression level of the entries' data.
    explicit ArchiveWriter(int level = 9) : level_(level) {}

    // Adds an entry. Refused, with a message, for an empty key, a key that leaves no room for
    // its terminator in the header (276 bytes or more), a key already added, or data of 4 GiB
    // or more. sourceName is the packaged file's base name, cut to fit its field.
    bool add(const std::string& key, const std::string& sourceName, std::string data,
             uint32_t flags, std::string* error);
    bool hasKey(const std::string& key) const;
    size_t entryCount() const { return entries_.size(); }

    // Compresses every entry and writes the archive into out.
    bool write(std::string& out, std::string* error) const;

private:
    struct Entry {
        std::string key;
        std::string sourceName;
        std::string data;
        uint32_t flags;
    };
    int level_;
    std::vector<Entry> entries_;
};
