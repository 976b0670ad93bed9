/*
 * add checks an entry and keeps it in memory in call order; write later turns the kept entries
 * into one archive. The archive starts with the three magic words and zero padding, then holds,
 * per entry, a fixed-size header followed directly by its zlib stream, then an end entry; last,
 * the totals and count are patched into the header in place. Nothing is compressed until write, so
 * write can run again on the same entries.
 */
#include "tools/kitpack/ArchiveWriter.h"

#include "installer/engine/payload/ArchiveFormat.h"
#include "tools/kitpack/Md5.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <zlib.h>

namespace {

void appendLe32(std::string& out, uint32_t value) {
    uint8_t bytes[4];
    writeLe32(bytes, value);
    out.append(reinterpret_cast<const char*>(bytes), 4);
}

// The header's totals are 32-bit, so a larger sum is clamped: 5 GiB becomes UINT32_MAX.
uint32_t saturated(uint64_t value) {
    return value > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(value);
}

} // namespace

bool ArchiveWriter::add(const std::string& key, const std::string& sourceName, std::string data,
                        uint32_t flags, std::string* error) {
    // Every refusal writes through error, so it must not be null; nothing is stored on any
    // refusal.
    if (key.empty()) {
        *error = "an entry needs a key";
        return false;
    }
    // The key field needs a terminating zero byte, so at most kEntryKeySize - 1 bytes fit; a NUL
    // inside the key would end it early in the header.
    if (key.size() >= kEntryKeySize || key.find('\0') != std::string::npos) {
        *error = "key \"" + key + "\" does not fit the entry header (at most " +
                 std::to_string(kEntryKeySize - 1) + " bytes)";
        return false;
    }
    // hasKey scans every kept entry, so adding n entries costs n² comparisons.
    if (hasKey(key)) {
        *error = "duplicate key \"" + key + "\"";
        return false;
    }
    // Sizes go into 32-bit header fields, which is why data of 4 GiB or more is refused here
    // rather than in write.
    if (data.size() > UINT32_MAX) {
        *error = "entry \"" + key + "\" is 4 GiB or larger";
        return false;
    }
    entries_.push_back({key, sourceName, std::move(data), flags});
    return true;
}

bool ArchiveWriter::hasKey(const std::string& key) const {
    for (const Entry& e : entries_) {
        if (e.key == key)
            return true;
    }
    return false;
}

bool ArchiveWriter::write(std::string& out, std::string* error) const {
    // The header's totals are filled in once every entry is written.
    out.clear();
    appendLe32(out, kArchiveMagic1);
    appendLe32(out, kArchiveMagic2);
    appendLe32(out, kArchiveMagic3);
    // The 12 bytes of magic are followed by zeros up to the header size; the totals at offsets 12,
    // 16 and 20 are written only after the loop.
    out.append(kArchiveHeaderSize - 12, '\0');
    uint64_t totalUncompressed = 0;
    uint64_t totalStored = 0;
    for (const Entry& e : entries_) {
        // The data is compressed straight behind its header's place.
        const size_t headerAt = out.size();
        // compressBound is zlib's worst case; compress2 lowers storedSize to the real length, and
        // the second resize drops the unused tail.
        uLongf storedSize = compressBound(static_cast<uLong>(e.data.size()));
        out.resize(headerAt + kEntryHeaderSize + storedSize);
        if (compress2(reinterpret_cast<Bytef*>(out.data() + headerAt + kEntryHeaderSize),
                      &storedSize, reinterpret_cast<const Bytef*>(e.data.data()),
                      static_cast<uLong>(e.data.size()), level_) != Z_OK) {
            *error = "cannot compress entry \"" + e.key + "\"";
            return false;
        }
        if (storedSize > UINT32_MAX) {
            *error = "entry \"" + e.key + "\" compresses to 4 GiB or more";
            return false;
        }
        out.resize(headerAt + kEntryHeaderSize + storedSize);

        // Zeroing every field first leaves zero bytes after the key and the source name, since
        // neither copy fills its whole field.
        ArchiveEntryHeader header{};
        header.tag = kEntryTagFile;
        header.uncompressedSize = static_cast<uint32_t>(e.data.size());
        header.storedSize = static_cast<uint32_t>(storedSize);
        header.flags = e.flags;
        Md5::digest(e.data.data(), e.data.size(), header.digest);
        // The source name is cut to one byte less than its field, so a zero byte always ends it.
        std::memcpy(header.sourceName, e.sourceName.data(),
                    std::min(e.sourceName.size(), kEntrySourceNameSize - 1));
        std::memcpy(header.key, e.key.data(), e.key.size());
        encodeEntryHeader(header, reinterpret_cast<uint8_t*>(out.data() + headerAt));
        totalUncompressed += e.data.size();
        totalStored += storedSize;
    }
    // The end entry is its tag followed by zeros that fill a whole entry header.
    appendLe32(out, kEntryTagEnd);
    out.append(kEntryHeaderSize - 4, '\0');

    uint8_t* header = reinterpret_cast<uint8_t*>(out.data());
    writeLe32(header + 12, saturated(totalUncompressed));
    writeLe32(header + 16, saturated(totalStored));
    writeLe32(header + 20, static_cast<uint32_t>(entries_.size()));
    return true;
}
