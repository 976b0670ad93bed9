#pragma once
// The installer's payload archive: the archive bytes mapped from the file (platform/os/
// MappedFile.h), the table of its file entries, and, when the run uninstalls, the action log
// opened for reading in place of an archive. Entries are inflated only when asked for, whole
// into a buffer or in pieces into a sink.
#include "installer/engine/payload/ArchiveFormat.h"
#include "installer/engine/records/BufferedFile.h"

#include "platform/os/MappedFile.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

// One file entry: where its header stands in the archive image, and a copy of the header.
// Its stored data starts at image + headerOffset + kEntryHeaderSize.
struct ArchiveEntry {
    uint32_t headerOffset;
    ArchiveEntryHeader header;
};

class PayloadArchive {
public:
    // Results of loadPayloadArchive.
    enum : int {
        kLoaded = 0,
        kLogNotOpened = -1,  // uninstall mode: the action log could not be opened
        kFileNotOpened = -2, // the archive file could not be opened
        kSeekFailed = -3,    // the seek to the archive offset failed
        kReadFailed = -4,    // the read failed or came short (also an offset past the end)
        kBadMagic1 = -5,
        kBadMagic2 = -6,
        kBadMagic3 = -7,
        kUnknownTag = -8, // an entry header carries neither the file nor the end tag
        kTruncated = -9,  // the entries run past the end before an end entry
    };
    enum : int { kModeInstall = 0 };
    // Room that extraction allocates beyond an entry's uncompressed size (picture entries may
    // declare a few bytes less than they hold).
    enum : uint32_t { kExtractSlack = 1024 };
    // What is read whole into memory (the description, the wizard's pictures and texts) is
    // never larger than this: descriptions are a few hundred elements.
    static constexpr uint64_t kMaxWholeEntry = 256u << 20;

    PayloadArchive() = default;
    PayloadArchive(const PayloadArchive&) = delete;
    PayloadArchive& operator=(const PayloadArchive&) = delete;

    // Mode kModeInstall: reads the file from `archiveOffset` to its end into the archive image
    // and indexes its entries. Any other mode opens the file (the action log) for reading as the
    // uninstall file and does nothing else. Both modes first drop the uninstall file. On a
    // failure no image and no entries are kept. Writes no log line.
    int loadPayloadArchive(const char* fileName, uint32_t archiveOffset, int mode);

    // The index of the last entry whose key equals `key` byte for byte; -1 when none has it.
    int findArchiveEntry(const char* key) const;

    // Inflates the last entry with this key into a new buffer of its uncompressed size + 1024
    // bytes (the output limit), with a NUL after the inflated bytes and zeros in the rest of
    // the spare room; *length receives their count. Null, with *length untouched, when no entry
    // has the key; null with *length 0 when there is no image, the declared size is out of reach
    // of the stored data or above `maxLength`, memory runs out or the data does not inflate
    // within the limit.
    std::unique_ptr<unsigned char[]> extractEntry(const char* key, uint32_t* length,
                                                  uint64_t maxLength = UINT64_MAX) const;
    // The size the last entry with this key declares it inflates to; -1 when no entry has it.
    int64_t declaredSize(const char* key) const;

    // Inflates the last entry with this key piece by piece, handing each piece to the sink: every
    // piece but the last holds kStreamChunk bytes. The memory taken stays within two pieces (one
    // read from the file, one inflated) whatever the entry's size. 0 when the whole entry
    // inflated and the sink took every piece; -1 when no entry has the key, there is no image,
    // the file no longer holds the stored bytes (cut short since it was loaded), the data do not
    // inflate within the declared size + 1024 bytes, or the sink answered false.
    enum : size_t { kStreamChunk = 1u << 20 };
    using EntrySink = std::function<bool(const unsigned char* data, size_t length)>;
    int inflateEntry(const char* key, const EntrySink& sink) const;

    // Frees the archive image and closes the uninstall file. Always 0.
    int releaseArchive();

    bool hasImage() const { return map_ != nullptr; }
    const unsigned char* image() const { return image_; }
    uint32_t imageSize() const { return imageSize_; }
    const std::vector<ArchiveEntry>& entries() const { return entries_; }

    // The action log being read, or null; non-null means the run uninstalls.
    BufferedFile* uninstallFile() { return uninstallFile_.get(); }
    // Makes `file` the uninstall file (null clears it, closing the one held).
    void setUninstallFile(std::unique_ptr<BufferedFile> file) { uninstallFile_ = std::move(file); }

private:
    int indexEntries();
    void releaseImage();

    std::unique_ptr<os::MappedFile> map_;
    const unsigned char* image_ = nullptr; // the mapped bytes (null for an empty archive file)
    uint32_t imageSize_ = 0;
    std::vector<ArchiveEntry> entries_;
    // Key -> index of the last entry with that key; the views point into entries_.
    std::unordered_map<std::string_view, int> lastIndexOfKey_;
    std::unique_ptr<BufferedFile> uninstallFile_;
};
