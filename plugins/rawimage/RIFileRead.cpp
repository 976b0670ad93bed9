// RIFile: loading the directory (from the index or by scanning) and feeding the tags to a reader.
// Every size, count and offset taken from the file is checked against the file before it drives
// a seek, a loop or an allocation.
#include "plugins/rawimage/RIFile.h"
#include "plugins/rawimage/RIFileIO.h"
#include "plugins/rawimage/RawImageReader.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

using namespace rawimage;

namespace {

// Decodes a 40-byte tag header into its ten little-endian words.
void headerWords(const unsigned char* bytes, int32_t* words) {
    for (int i = 0; i < kTagWords; ++i)
        words[i] = getInt32(bytes + 4 * i);
}

} // namespace

int RIFile::ReadHeader(int32_t* channelMask) {
    if (!stream_)
        return HEADER_NO_STREAM;
    // The directory is rebuilt from scratch, so after a failure it holds at most the tags accepted
    // before it.
    directory_.clear();
    const int64_t fileSize = stream_->getSize();
    if (fileSize < 0)
        return HEADER_NO_STREAM;
    if (int rc = seekTo(stream_, 0))
        return rc;
    unsigned char header[kHeaderSize];
    bool complete = false;
    if (int rc = readExact(stream_, header, kHeaderSize, &complete))
        return rc;
    // A header shorter than 32 bytes fails the same way as a wrong magic.
    if (!complete || std::memcmp(header, kMagic, sizeof kMagic) != 0)
        return HEADER_BAD_MAGIC;
    const int64_t indexOffset = getInt64(header + kHeaderIndexOffsetAt);
    // A zero index offset, as WriteHeader leaves it, means no index was written, so the tags are
    // scanned instead.
    const int result =
        indexOffset != 0 ? readIndex(indexOffset, fileSize) : scanTags(fileSize, channelMask);
    // An append may go on only from here: the stream now stands after the last tag.
    if (result == HEADER_OK)
        appendUnread_ = false;
    return result;
}

int RIFile::readIndex(int64_t indexOffset, int64_t fileSize) {
    if (!tagFits(indexOffset, kTagHeaderSize, fileSize))
        return HEADER_BAD_INDEX;
    if (int rc = seekTo(stream_, indexOffset))
        return rc;
    unsigned char bytes[kTagHeaderSize];
    bool complete = false;
    if (int rc = readExact(stream_, bytes, kTagHeaderSize, &complete))
        return rc;
    int32_t words[kTagWords];
    headerWords(bytes, words);
    // The index tag's size must equal the header plus exactly count records, and the whole tag
    // must end within the file. For example, a count of 3 requires words[1] to be 40 + 3 * 44 =
    // 172.
    const int32_t count = words[2];
    if (!complete || words[0] != TAG_INDEX || count < 0 ||
        int64_t(words[1]) - kTagHeaderSize != int64_t(count) * kInfoTagSize ||
        !tagFits(indexOffset, words[1], fileSize))
        return HEADER_BAD_INDEX;

    // The size check above bounds count by (INT32_MAX - 40) / 44, so neither the buffer size nor
    // its int conversion can overflow.
    std::vector<unsigned char> records(static_cast<size_t>(count) * kInfoTagSize);
    if (count > 0) {
        if (int rc =
                readExact(stream_, records.data(), static_cast<int>(records.size()), &complete))
            return rc;
        if (!complete)
            return HEADER_BAD_INDEX;
    }
    // Every indexed tag lies before the index, so cutting the index off (Append) keeps them all.
    std::vector<INFOTAG> entries(count);
    for (int32_t i = 0; i < count; ++i) {
        const unsigned char* record = records.data() + static_cast<size_t>(i) * kInfoTagSize;
        headerWords(record, entries[i].w);
        entries[i].offset = getInt32(record + 4 * kTagWords);
        // The stored offset is taken as unsigned, and each tag must end at or before the index
        // begins, not merely within the file.
        if (!tagFits(static_cast<uint32_t>(entries[i].offset), entries[i].w[1], indexOffset))
            return HEADER_BAD_INDEX;
    }
    // Entries join the directory only once all of them have passed, so a bad record leaves it
    // empty.
    for (const INFOTAG& entry : entries)
        directory_.append(entry);
    // A file opened for writing loses its index here, so new tags go where the index stood and
    // Close writes a fresh one.
    if (writing_) {
        if (int rc = removeIndexForAppend(indexOffset)) {
            directory_.clear();
            return rc;
        }
    }
    return HEADER_OK;
}

int RIFile::removeIndexForAppend(int64_t indexOffset) {
    unsigned char offset[8] = {};
    // Clear the header's pointer first: a file interrupted from here on reads by scanning.
    if (int rc = seekTo(stream_, kHeaderIndexOffsetAt))
        return rc;
    int done = 0;
    int rc = stream_->write(offset, sizeof offset, &done);
    // A short write counts as a failure even when the stream reports no error.
    if (rc == 0 && done != static_cast<int>(sizeof offset))
        rc = -1;
    if (rc == 0)
        rc = seekTo(stream_, indexOffset);
    // truncate is called with the stream standing at the index's start, dropping the index tag and
    // anything after it.
    if (rc == 0)
        rc = stream_->truncate();
    if (rc != 0) {
        // The index is still there (a short write may have cleared part of the pointer): point
        // the header back at it.
        putInt64(offset, indexOffset);
        if (seekTo(stream_, kHeaderIndexOffsetAt) == 0)
            writeExact(stream_, offset, sizeof offset);
    }
    return rc;
}

// Relies on the stream standing just after the 32-byte header, where ReadHeader's read leaves it.
// Each tag's size then moves the position to the next header.
int RIFile::scanTags(int64_t fileSize, int32_t* channelMask) {
    int32_t mask = 0;
    int result = HEADER_OK;
    int64_t position = kHeaderSize;
    for (;;) {
        unsigned char bytes[kTagHeaderSize];
        int done = 0;
        // A failed read, or one returning no bytes, ends the walk; the check after the loop
        // decides whether that was the file's true end.
        if (stream_->read(bytes, kTagHeaderSize, &done) != 0 || done == 0)
            break;
        INFOTAG tag;
        headerWords(bytes, tag.w);
        // A partial header, or a size under 40 or running past the file's end, stops the scan; the
        // tags before it stay in the directory.
        if (done != kTagHeaderSize || !tagFits(position, tag.w[1], fileSize)) {
            result = HEADER_TAGS_CUT_SHORT;
            break;
        }
        tag.offset = static_cast<int32_t>(static_cast<uint32_t>(position));
        directory_.append(tag);
        // Only region tags add to the mask, each through its w2 word.
        if (isRegionTag(tag.w[0]))
            mask |= tag.w[2];
        position += tag.w[1];
        if (seekTo(stream_, position) != 0) {
            result = HEADER_SCAN_SEEK;
            break;
        }
    }
    // The mask is delivered even when the scan fails.
    if (channelMask)
        *channelMask = mask;
    if (result != HEADER_OK)
        return result;
    return stream_->atEnd() ? HEADER_OK : HEADER_TAGS_CUT_SHORT;
}

// Walks the file apart from the directory and re-reads the header itself, so ReadHeader need not
// come first.
int RIFile::ReadAll(RawImageReader* reader) {
    if (!reader || !stream_ || !stream_->isOpen())
        return -1;
    const int64_t fileSize = stream_->getSize();
    if (fileSize < 0 || seekTo(stream_, 0) != 0)
        return -1;
    unsigned char header[kHeaderSize];
    bool complete = false;
    if (readExact(stream_, header, kHeaderSize, &complete) != 0 || !complete ||
        std::memcmp(header, kMagic, sizeof kMagic) != 0)
        return -1;
    int64_t position = kHeaderSize;
    for (;;) {
        unsigned char bytes[kTagHeaderSize];
        int done = 0;
        if (stream_->read(bytes, kTagHeaderSize, &done) != 0 || done == 0)
            break;
        if (done != kTagHeaderSize || !tagFits(position, getInt32(bytes + 4), fileSize))
            return -1;
        // dispatch reads from just after the tag header and may consume all, part or none of the
        // payload.
        if (dispatch(reader, bytes) != 0)
            return -1;
        // Seeking to the next tag's computed start skips whatever dispatch left unread; a tag at
        // 32 of size 40 puts the next header at 72.
        position += getInt32(bytes + 4);
        if (seekTo(stream_, position) != 0)
            return -1;
    }
    // Ending on a failed or empty read counts as success only at the stream's end.
    return stream_->atEnd() ? 0 : -1;
}

// One tag whose header has been read and whose size fits the file.
int RIFile::dispatch(RawImageReader* reader, const unsigned char* bytes) {
    int32_t w[kTagWords];
    headerWords(bytes, w);
    // Never negative, because the caller's tagFits check guarantees a size of at least 40.
    const int64_t payload = w[1] - kTagHeaderSize;
    // Every tag goes to acceptTag, including the index and TAG_101; only size, region and channel
    // tags get further calls.
    if (!reader->acceptTag(w))
        return -1;
    if (w[0] == TAG_SIZE)
        return reader->imageSize(w[2], w[3], 1.0f) ? 0 : -1;
    if (isRegionTag(w[0])) {
        // The payload must hold exactly width x height pixels; a TAG_FLOAT region of 3 x 2 needs
        // 24 bytes.
        if (!regionFills(w[5], w[6], regionPixelSize(w[0]), payload))
            return -1;
        std::unique_ptr<unsigned char[]> data(new (std::nothrow) unsigned char[payload]);
        // A zero-byte allocation may or may not yield a pointer, so only a missing buffer for a
        // real payload is a failure.
        if (!data && payload > 0)
            return -1;
        bool complete = payload == 0;
        if (payload > 0 &&
            readExact(stream_, data.get(), static_cast<int>(payload), &complete) != 0)
            return -1;
        if (!complete)
            return -1;
        // The tag's w9 becomes the reader's channel index, and w3 to w6 become its rectangle.
        return reader->region(data.get(), static_cast<int>(payload), w[9], w[3], w[4], w[5], w[6],
                              w[7], w[8])
                   ? 0
                   : -1;
    }
    // A channel tag with another record size is accepted without further calls, and the caller's
    // seek skips its payload.
    if (w[0] == TAG_CHANNELS && w[3] == kChannelRecordSize) {
        const int32_t count = w[2];
        if (count < 0 || payload != static_cast<int64_t>(count) * kChannelRecordSize)
            return -1;
        if (!reader->channelCount(count))
            return -1;
        for (int32_t i = 0; i < count; ++i) {
            unsigned char record[kChannelRecordSize];
            bool complete = false;
            if (readExact(stream_, record, kChannelRecordSize, &complete) != 0 || !complete)
                return -1;
            char name[kChannelNameSize];
            // The name field starts at byte 16 and is 64 bytes long; forcing its last byte to NUL
            // gives the reader a terminated name.
            std::memcpy(name, record + 16, kChannelNameSize);
            name[kChannelNameSize - 1] = '\0';
            if (!reader->channel(getInt32(record), getInt32(record + 4), getInt32(record + 8),
                                 name))
                return -1;
        }
    }
    return 0;
}
