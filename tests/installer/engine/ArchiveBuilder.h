/*
 * Chains a fixed start record, entries and an end record into one byte string. Each entry is a
 * header of four 32-bit words, 16 filler bytes and two names in 300- and 276-byte fields, followed
 * by its stored bytes.
 */
#pragma once
// Builds payload archives byte by byte for the engine's tests, independently of the packer.
#include "ByteBuilder.h"

#include <cstdint>
#include <string>
#include <zlib.h>

namespace qktest {

inline std::string deflateBytes(const std::string& data, int level = Z_DEFAULT_COMPRESSION) {
    // compressBound gives the largest stream compress2 can make, and compress2 sets size to the
    // length it wrote, so the resize trims the buffer to the stream.
    uLongf size = compressBound(static_cast<uLong>(data.size()));
    std::string out(size, '\0');
    compress2(reinterpret_cast<Bytef*>(out.data()), &size,
              reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size()), level);
    out.resize(size);
    return out;
}

class ArchiveBuilder {
public:
    ArchiveBuilder() {
        bytes_.u32(0x63276327).u32(0x75092612).u32(0x78011813).u32(0).u32(0).u32(0).fill(40);
    }
    // A file entry whose stored data is the zlib stream of `data`.
    ArchiveBuilder& entry(const std::string& key, const std::string& data, uint32_t flags = 0) {
        return rawEntry(0x63270010, key, static_cast<uint32_t>(data.size()), deflateBytes(data),
                        flags);
    }
    // An entry header with every field chosen, followed by `stored`.
    ArchiveBuilder& rawEntry(uint32_t tag, const std::string& key, uint32_t uncompressedSize,
                             const std::string& stored, uint32_t flags = 0) {
        // The stored size always comes from stored, while the uncompressed size is whatever the
        // caller passes, so a test can make the two disagree.
        header(tag, key, uncompressedSize, static_cast<uint32_t>(stored.size()), flags);
        bytes_.raw(stored);
        return *this;
    }
    ByteBuilder& header(uint32_t tag, const std::string& key, uint32_t uncompressedSize,
                        uint32_t storedSize, uint32_t flags = 0) {
        return bytes_.u32(tag)
            .u32(uncompressedSize)
            .u32(storedSize)
            .u32(flags)
            .fill(16, 0xAB)
            .fixed("source-" + key, 300)
            .fixed(key, 276);
    }
    ArchiveBuilder& end() {
        // The end tag and 604 filler bytes span 608 bytes, the same as an entry's header.
        bytes_.u32(0x63270003).fill(604);
        return *this;
    }
    ArchiveBuilder& raw(const std::string& s) {
        bytes_.raw(s);
        return *this;
    }
    const std::string& str() const { return bytes_.str(); }
    ByteBuilder& bytes() { return bytes_; }

private:
    ByteBuilder bytes_;
};

} // namespace qktest
