#include "installer/engine/payload/PayloadArchive.h"

#include "common/PFileStream.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <zlib.h>

namespace {

// Deflate cannot expand data by more than about 1032 to 1 (a 258-byte match in two bits); a
// declared size beyond that (plus a margin) cannot be what the stored bytes hold.
constexpr uint64_t kMaxInflateRatio = 1032;
constexpr uint64_t kInflateMargin = 4096;

} // namespace

int PayloadArchive::loadPayloadArchive(const char* fileName, uint32_t archiveOffset, int mode) {
    uninstallFile_.reset();
    if (mode != kModeInstall) {
        auto file = std::make_unique<BufferedFile>();
        if (!file->open(fileName))
            return kLogNotOpened;
        uninstallFile_ = std::move(file);
        return kLoaded;
    }

    releaseImage();
    entries_.clear();
    lastIndexOfKey_.clear();

    // The archive is mapped to index its entries: a package of any size costs only the pages of
    // its headers. Entries' bytes are read from the file (inflateEntry, extractEntry).
    auto map = std::make_unique<os::MappedFile>();
    if (!map->map(fileName, archiveOffset)) {
        PFileStream probe;
        if (probe.openFile(fileName, os::GENERIC_READ, os::FILE_SHARE_READ, 0) != 0)
            return kFileNotOpened;
        return kReadFailed; // an offset past the end, or a file that cannot be mapped
    }
    // Entry offsets are 32-bit.
    if (map->size() > UINT32_MAX)
        return kReadFailed;
    const uint32_t size = static_cast<uint32_t>(map->size());
    const unsigned char* image = map->data();

    // A magic word cut off by the end of the file counts as wrong.
    const uint32_t magics[3] = {kArchiveMagic1, kArchiveMagic2, kArchiveMagic3};
    for (uint32_t i = 0; i < 3; ++i) {
        if (size < 4 * (i + 1) || readLe32(image + 4 * i) != magics[i])
            return kBadMagic1 - static_cast<int>(i);
    }

    map_ = std::move(map);
    image_ = image;
    imageSize_ = size;
    int result = indexEntries();
    if (result != kLoaded) {
        releaseImage();
        entries_.clear();
        return result;
    }
    // Descriptions name thousands of files; each file's size is looked up by key.
    lastIndexOfKey_.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i)
        lastIndexOfKey_[entries_[i].header.keyView()] = static_cast<int>(i);
    return result;
}

int PayloadArchive::indexEntries() {
    // 64-bit offsets: a stored size near 4 GiB must not wrap around past the image.
    const uint64_t size = imageSize_;
    // The entries are counted first, so that a table of thousands is not moved as it grows.
    size_t count = 0;
    for (uint64_t offset = kArchiveHeaderSize;
         offset <= size && size - offset >= kEntryHeaderSize &&
         readLe32(image_ + offset) == kEntryTagFile;
         ++count) {
        const uint64_t stored = decodeEntryHeader(image_ + offset).storedSize;
        if (size - offset - kEntryHeaderSize < stored)
            break;
        offset += kEntryHeaderSize + stored;
    }
    entries_.reserve(count);
    uint64_t offset = kArchiveHeaderSize;
    for (;;) {
        if (offset > size || size - offset < kEntryHeaderSize)
            return kTruncated;
        const unsigned char* at = image_ + offset;
        const uint32_t tag = readLe32(at);
        if (tag == kEntryTagEnd)
            return kLoaded;
        if (tag != kEntryTagFile)
            return kUnknownTag;
        ArchiveEntry entry{static_cast<uint32_t>(offset), decodeEntryHeader(at)};
        if (size - offset - kEntryHeaderSize < entry.header.storedSize)
            return kTruncated;
        entries_.push_back(entry);
        offset += kEntryHeaderSize + static_cast<uint64_t>(entry.header.storedSize);
    }
}

int PayloadArchive::findArchiveEntry(const char* key) const {
    if (key == nullptr)
        return -1;
    // A key longer than the field can never be stored in it.
    size_t keyLength = 0;
    while (keyLength <= kEntryKeySize && key[keyLength] != '\0')
        ++keyLength;
    auto found = lastIndexOfKey_.find(std::string_view(key, keyLength));
    return found == lastIndexOfKey_.end() ? -1 : found->second;
}

int64_t PayloadArchive::declaredSize(const char* key) const {
    const int index = findArchiveEntry(key);
    return index < 0
               ? -1
               : static_cast<int64_t>(entries_[static_cast<size_t>(index)].header.uncompressedSize);
}

std::unique_ptr<unsigned char[]> PayloadArchive::extractEntry(const char* key, uint32_t* length,
                                                              uint64_t maxLength) const {
    const int index = findArchiveEntry(key);
    if (index < 0)
        return nullptr;
    uint32_t ignored = 0;
    uint32_t& outLength = length ? *length : ignored;
    outLength = 0;
    if (!image_)
        return nullptr;
    const ArchiveEntry& entry = entries_[static_cast<size_t>(index)];
    const uint64_t declared = entry.header.uncompressedSize;
    const uint64_t stored = entry.header.storedSize;
    if (declared > stored * kMaxInflateRatio + kInflateMargin || declared > maxLength)
        return nullptr;
    const uint64_t limit = declared + kExtractSlack;
    // One byte beyond the limit holds the terminating NUL even when the data fills the limit.
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[limit + 1]);
    if (!buffer)
        return nullptr;
    uLongf outSize = static_cast<uLongf>(limit);
    // Read from the file, not the mapping: a package cut short meanwhile fails the read.
    std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[stored + 1]);
    if (!data || !map_->read(entry.headerOffset + kEntryHeaderSize, data.get(), stored))
        return nullptr;
    if (uncompress(buffer.get(), &outSize, data.get(), static_cast<uLong>(stored)) != Z_OK)
        return nullptr;
    // The NUL and the spare room behind the data read as zeros: a picture entry that declares
    // a few bytes less than its layout is read up to the end of its pixels.
    std::memset(buffer.get() + outSize, 0, static_cast<size_t>(limit + 1 - outSize));
    outLength = static_cast<uint32_t>(outSize);
    return buffer;
}

void PayloadArchive::releaseImage() {
    map_.reset();
    image_ = nullptr;
    imageSize_ = 0;
}

int PayloadArchive::inflateEntry(const char* key, const EntrySink& sink) const {
    const int index = findArchiveEntry(key);
    if (index < 0 || image_ == nullptr)
        return -1;
    const ArchiveEntry& entry = entries_[static_cast<size_t>(index)];
    const uint64_t declared = entry.header.uncompressedSize;
    const uint64_t stored = entry.header.storedSize;
    if (declared > stored * kMaxInflateRatio + kInflateMargin)
        return -1;
    const uint64_t limit = declared + kExtractSlack;
    const uint64_t dataOffset = entry.headerOffset + kEntryHeaderSize;
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return -1;
    // The stored bytes are read from the file, a chunk at a time, not touched through the
    // mapping: a package cut short meanwhile ends the entry with a failure, not the process.
    std::unique_ptr<unsigned char[]> out(new (std::nothrow) unsigned char[kStreamChunk]);
    std::unique_ptr<unsigned char[]> in(new (std::nothrow) unsigned char[kStreamChunk]);
    if (!out || !in) {
        inflateEnd(&z);
        return -1;
    }
    uint64_t consumed = 0;
    uint64_t produced = 0;
    int status = Z_OK;
    size_t filled = 0;
    while (status != Z_STREAM_END) {
        if (z.avail_in == 0 && consumed < stored) {
            const uint64_t piece = std::min<uint64_t>(stored - consumed, kStreamChunk);
            if (!map_->read(dataOffset + consumed, in.get(), static_cast<size_t>(piece))) {
                inflateEnd(&z);
                return -1;
            }
            z.next_in = in.get();
            z.avail_in = static_cast<uInt>(piece);
            consumed += piece;
        }
        z.next_out = out.get() + filled;
        z.avail_out = static_cast<uInt>(kStreamChunk - filled);
        status = inflate(&z, Z_NO_FLUSH);
        if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR)
            break;
        const size_t now = kStreamChunk - filled - z.avail_out;
        if (status == Z_BUF_ERROR && now == 0 && z.avail_in == 0 && consumed >= stored)
            break; // the stored data end before the stream does
        filled += now;
        produced += now;
        if (produced > limit)
            break;
        // Whole chunks go out, so that a check sum can be taken in pieces of 4 bytes.
        if (filled == kStreamChunk || status == Z_STREAM_END) {
            if (filled > 0 && !sink(out.get(), filled)) {
                inflateEnd(&z);
                return -1;
            }
            filled = 0;
        }
    }
    inflateEnd(&z);
    return status == Z_STREAM_END && produced <= limit ? 0 : -1;
}

int PayloadArchive::releaseArchive() {
    releaseImage();
    uninstallFile_.reset();
    return 0;
}
