#pragma once
// Layout of the renderer's raw image file ("qnimg"). All integers are little-endian.
//
//   header  32 bytes: "KTQN", int32 1, int32 2, int64 offset of the index tag (0 while the file
//           has none), 12 zero bytes
//   tags    one after the other from offset 32: a 40-byte header of ten int32 words w0..w9
//           (w0 type, w1 total size including the header) and w1 - 40 bytes of payload
//   index   a tag listing every tag before it as INFOTAG records; written when the file is closed
#include <cstdint>

// One directory entry: a tag's header words and the low 32 bits of its file position.
struct INFOTAG {
    int32_t w[10];
    int32_t offset;
};

namespace rawimage {

inline constexpr char kMagic[4] = {'K', 'T', 'Q', 'N'};
inline constexpr int kHeaderSize = 32;
inline constexpr int kHeaderIndexOffsetAt = 12; // int64 offset of the index tag
inline constexpr int kTagHeaderSize = 40;
inline constexpr int kTagWords = 10;
inline constexpr int kInfoTagSize = 44;
inline constexpr int kChannelRecordSize = 80;
inline constexpr int kChannelNameSize = 64; // at most 63 characters and a NUL

enum TagType : int32_t {
    TAG_SIZE = 0x100,     // w2 width, w3 height
    TAG_101 = 0x101,      // three values of the writer's
    TAG_3FLOAT = 0x102,   // region: w2 channel id, w3 x, w4 y, w5 width, w6 height, w7, w8,
    TAG_2FLOAT = 0x103,   //         w9 channel index; width x height pixels row by row
    TAG_FLOAT = 0x104,    //
    TAG_INT = 0x105,      //
    TAG_CHANNELS = 0x106, // w2 count, w3 record size 80; count channel records
    TAG_INDEX = 0x107,    // w2 count; count INFOTAG records
};

// Data types of a channel.
enum ChannelDataType : int32_t {
    CHANNEL_FLOAT = 1,
    CHANNEL_3FLOAT = 2,
    CHANNEL_2FLOAT = 3,
    CHANNEL_INT = 4,
    CHANNEL_3FLOAT_B = 5,
};

// What RIFile::ReadHeader answers of its own; any other nonzero answer is the stream's code of a
// failing seek, read or write.
enum HeaderStatus : int {
    HEADER_OK = 0,
    HEADER_NO_STREAM = -1,      // no stream, or the file's size is unknown
    HEADER_BAD_MAGIC = -2,      // the header is short or its magic wrong
    HEADER_TAGS_CUT_SHORT = -3, // the scanned tags do not end at the file's end
    HEADER_SCAN_SEEK = -4,      // a seek of the scan failed
    HEADER_BAD_INDEX = -5,      // the index is invalid
};

// What RIFile::ReadTagData answers.
enum TagDataStatus : int {
    TAG_DATA_OK = 0,
    TAG_DATA_OUT_OF_RANGE = -1, // index out of range, or no buffer for a payload
    TAG_DATA_SEEK = -2,         // no stream, or the seek to the payload failed
    TAG_DATA_READ = -3,         // the read failed or was short
};

static_assert(sizeof(INFOTAG) == kInfoTagSize);

inline bool isRegionTag(int32_t type) {
    return type >= TAG_3FLOAT && type <= TAG_INT;
}

// Bytes a pixel of a region tag; 0 for any other type.
inline int regionPixelSize(int32_t type) {
    switch (type) {
    case TAG_3FLOAT:
        return 12;
    case TAG_2FLOAT:
        return 8;
    case TAG_FLOAT:
    case TAG_INT:
        return 4;
    default:
        return 0;
    }
}

// The region tag a channel of the given data type is written as; 0 when it is not written.
inline int32_t regionTagForDataType(int32_t dataType) {
    switch (dataType) {
    case CHANNEL_FLOAT:
        return TAG_FLOAT;
    case CHANNEL_3FLOAT:
    case CHANNEL_3FLOAT_B:
        return TAG_3FLOAT;
    case CHANNEL_2FLOAT:
        return TAG_2FLOAT;
    case CHANNEL_INT:
        return TAG_INT;
    default:
        return 0;
    }
}

// True when a tag of that total size, at that position, lies after the header and wholly
// before limit.
inline bool tagFits(int64_t start, int32_t size, int64_t limit) {
    return size >= kTagHeaderSize && start >= kHeaderSize && start <= limit - size;
}

// True when a region of width x height pixels of pixelSize bytes fills exactly payload bytes.
inline bool regionFills(int32_t width, int32_t height, int pixelSize, int64_t payload) {
    if (width < 0 || height < 0 || pixelSize <= 0 || payload % pixelSize != 0)
        return false;
    return static_cast<int64_t>(width) * height == payload / pixelSize;
}

// Little-endian words, independent of the machine's byte order.
inline int32_t getInt32(const unsigned char* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 |
                                static_cast<uint32_t>(p[3]) << 24);
}
inline int64_t getInt64(const unsigned char* p) {
    return static_cast<int64_t>(static_cast<uint32_t>(getInt32(p)) |
                                static_cast<uint64_t>(static_cast<uint32_t>(getInt32(p + 4)))
                                    << 32);
}
inline void putInt32(unsigned char* p, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(u >> (8 * i));
}
inline void putInt64(unsigned char* p, int64_t v) {
    const auto u = static_cast<uint64_t>(v);
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<unsigned char>(u >> (8 * i));
}

} // namespace rawimage
