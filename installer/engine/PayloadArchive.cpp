#include "installer/engine/PayloadArchive.h"

#include "common/PFileStream.h"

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

    image_.reset();
    imageSize_ = 0;
    entries_.clear();
    lastIndexOfKey_.clear();

    PFileStream stream;
    if (stream.openFile(fileName, os::GENERIC_READ, os::FILE_SHARE_READ, 0) != 0)
        return kFileNotOpened;
    const int64_t fileSize = stream.getSize();
    if (stream.seekFromStart(archiveOffset, 0) != 0) {
        stream.close();
        return kSeekFailed;
    }
    // The archive is read in one call of at most INT_MAX bytes.
    if (fileSize < 0 || static_cast<int64_t>(archiveOffset) > fileSize ||
        fileSize - archiveOffset > INT_MAX) {
        stream.close();
        return kReadFailed;
    }
    const uint32_t size = static_cast<uint32_t>(fileSize - archiveOffset);
    std::unique_ptr<unsigned char[]> image(new (std::nothrow) unsigned char[size ? size : 1]);
    if (!image) {
        stream.close();
        return kReadFailed;
    }
    int done = 0;
    int err = stream.read(image.get(), static_cast<int>(size), &done);
    stream.close();
    if (err != 0 || done != static_cast<int>(size))
        return kReadFailed;

    // A magic word cut off by the end of the file counts as wrong.
    const uint32_t magics[3] = {kArchiveMagic1, kArchiveMagic2, kArchiveMagic3};
    for (uint32_t i = 0; i < 3; ++i) {
        if (size < 4 * (i + 1) || readLe32(image.get() + 4 * i) != magics[i])
            return kBadMagic1 - static_cast<int>(i);
    }

    image_ = std::move(image);
    imageSize_ = size;
    int result = indexEntries();
    if (result != kLoaded) {
        image_.reset();
        imageSize_ = 0;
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
         readLe32(image_.get() + offset) == kEntryTagFile;
         ++count) {
        const uint64_t stored = decodeEntryHeader(image_.get() + offset).storedSize;
        if (size - offset - kEntryHeaderSize < stored)
            break;
        offset += kEntryHeaderSize + stored;
    }
    entries_.reserve(count);
    uint64_t offset = kArchiveHeaderSize;
    for (;;) {
        if (offset > size || size - offset < kEntryHeaderSize)
            return kTruncated;
        const unsigned char* at = image_.get() + offset;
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

std::unique_ptr<unsigned char[]> PayloadArchive::extractEntry(const char* key,
                                                              uint32_t* length) const {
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
    if (declared > stored * kMaxInflateRatio + kInflateMargin)
        return nullptr;
    const uint64_t limit = declared + kExtractSlack;
    // One byte beyond the limit holds the terminating NUL even when the data fills the limit.
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[limit + 1]);
    if (!buffer)
        return nullptr;
    uLongf outSize = static_cast<uLongf>(limit);
    const unsigned char* data = image_.get() + entry.headerOffset + kEntryHeaderSize;
    if (uncompress(buffer.get(), &outSize, data, static_cast<uLong>(stored)) != Z_OK)
        return nullptr;
    // The NUL and the spare room behind the data read as zeros: a picture entry that declares
    // a few bytes less than its layout is read up to the end of its pixels.
    std::memset(buffer.get() + outSize, 0, static_cast<size_t>(limit + 1 - outSize));
    outLength = static_cast<uint32_t>(outSize);
    return buffer;
}

int PayloadArchive::releaseArchive() {
    image_.reset();
    imageSize_ = 0;
    uninstallFile_.reset();
    return 0;
}
