#pragma once
// The payload archive's byte layout, shared by the installer's loader and the packer that
// writes archives. All numbers are 32-bit unsigned little-endian.
//
// Archive header, 64 bytes: three magic words, the total of the entries' uncompressed sizes,
// the total of their stored sizes, the number of entries (the three totals are not read by the
// installer), then 40 zero bytes. Entries follow from offset 64, each a 608-byte entry header
// directly followed by its stored data (a zlib stream); the last entry is an end entry, a header
// with the end tag.
#include <cstddef>
#include <cstdint>
#include <string_view>

inline constexpr uint32_t kArchiveMagic1 = 0x63276327u;
inline constexpr uint32_t kArchiveMagic2 = 0x75092612u;
inline constexpr uint32_t kArchiveMagic3 = 0x78011813u;
inline constexpr uint32_t kEntryTagFile = 0x63270010u;
inline constexpr uint32_t kEntryTagEnd = 0x63270003u;
// The entry holds a picture: width, height, then BGRA pixels, rows from top to bottom.
inline constexpr uint32_t kEntryFlagImage = 1u;

inline constexpr size_t kArchiveHeaderSize = 64;
inline constexpr size_t kEntryHeaderSize = 608;
inline constexpr size_t kEntryDigestSize = 16;
inline constexpr size_t kEntrySourceNameSize = 300;
inline constexpr size_t kEntryKeySize = 276;

// One entry header, decoded.
struct ArchiveEntryHeader {
    uint32_t tag;
    uint32_t uncompressedSize;
    uint32_t storedSize;                   // data bytes that follow the header
    uint32_t flags;                        // kEntryFlagImage or 0; not read by the installer
    uint8_t digest[kEntryDigestSize];      // MD5 of the uncompressed data; not verified
    char sourceName[kEntrySourceNameSize]; // base name of the packaged file, NUL-padded
    char key[kEntryKeySize];               // the name the installer asks for, NUL-padded

    // The key up to its terminator, never past the field (a key that fills the field has none).
    std::string_view keyView() const;
};

// Reads a header from kEntryHeaderSize bytes.
ArchiveEntryHeader decodeEntryHeader(const uint8_t* bytes);
// Writes a header as kEntryHeaderSize bytes.
void encodeEntryHeader(const ArchiveEntryHeader& header, uint8_t* bytes);

uint32_t readLe32(const uint8_t* p);
void writeLe32(uint8_t* p, uint32_t value);
