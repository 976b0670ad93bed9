/*
 * Converts the 608-byte entry header between its byte form and ArchiveEntryHeader. Each field is
 * placed at a fixed offset with explicit little-endian byte order, so the layout depends neither
 * on the host's byte order nor on struct padding. Decoding and encoding use the same offset table
 * and mirror each other field by field.
 */
#include "installer/engine/payload/ArchiveFormat.h"

#include <cstring>

namespace {

constexpr size_t kOffTag = 0;
constexpr size_t kOffUncompressed = 4;
constexpr size_t kOffStored = 8;
constexpr size_t kOffFlags = 12;
constexpr size_t kOffDigest = 16;
constexpr size_t kOffSourceName = 32;
constexpr size_t kOffKey = 332;

// The offsets run through four words, the 16-byte digest at 16, the 300-byte source name at 32 and
// the 276-byte key at 332. These checks keep the key ending exactly at byte 608.
static_assert(kOffKey + kEntryKeySize == kEntryHeaderSize);
static_assert(kOffSourceName + kEntrySourceNameSize == kOffKey);

} // namespace

uint32_t readLe32(const uint8_t* p) {
    // Bytes 10 00 27 63 read as 0x63270010, the file-entry tag.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
           static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

void writeLe32(uint8_t* p, uint32_t value) {
    // The lowest byte goes first: 0x63270003 is written as 03 00 27 63.
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

std::string_view ArchiveEntryHeader::keyView() const {
    const void* nul = std::memchr(key, '\0', kEntryKeySize);
    size_t length = nul ? static_cast<size_t>(static_cast<const char*>(nul) - key) : kEntryKeySize;
    return std::string_view(key, length);
}

ArchiveEntryHeader decodeEntryHeader(const uint8_t* bytes) {
    ArchiveEntryHeader h;
    h.tag = readLe32(bytes + kOffTag);
    h.uncompressedSize = readLe32(bytes + kOffUncompressed);
    h.storedSize = readLe32(bytes + kOffStored);
    h.flags = readLe32(bytes + kOffFlags);
    // The text fields are copied byte for byte with their padding, so a source name or key that
    // fills its field reaches the struct with no NUL.
    std::memcpy(h.digest, bytes + kOffDigest, kEntryDigestSize);
    std::memcpy(h.sourceName, bytes + kOffSourceName, kEntrySourceNameSize);
    std::memcpy(h.key, bytes + kOffKey, kEntryKeySize);
    return h;
}

void encodeEntryHeader(const ArchiveEntryHeader& h, uint8_t* bytes) {
    writeLe32(bytes + kOffTag, h.tag);
    writeLe32(bytes + kOffUncompressed, h.uncompressedSize);
    writeLe32(bytes + kOffStored, h.storedSize);
    writeLe32(bytes + kOffFlags, h.flags);
    std::memcpy(bytes + kOffDigest, h.digest, kEntryDigestSize);
    std::memcpy(bytes + kOffSourceName, h.sourceName, kEntrySourceNameSize);
    std::memcpy(bytes + kOffKey, h.key, kEntryKeySize);
}
