// RIFile: the writers and Close, which writes the index.
#include "plugins/rawimage/RIFile.h"
#include "plugins/rawimage/RIFileIO.h"

#include <climits>
#include <cstring>
#include <vector>

using namespace rawimage;

namespace {

// The largest payload a tag can have, 2147483607 bytes, since its total size (payload plus 40) is
// stored in an int32.
constexpr int64_t kMaxPayload = INT32_MAX - kTagHeaderSize;

// A payload size for the tag header, or -1 when it does not fit a tag.
int32_t payloadSize(int64_t count, int64_t itemSize) {
    // A negative count, or a product over kMaxPayload, gives -1, which WriteTagHeader then
    // rejects. For example, 5000 pixels of 12 bytes give 60000, while any count above 178956967
    // items of 12 bytes gives -1.
    if (count < 0 || count > kMaxPayload / itemSize)
        return -1;
    return static_cast<int32_t>(count * itemSize);
}

// Fills one 80-byte channel record: index, data type, channel id and the extra word at offsets 0,
// 4, 8 and 12, then the name from byte 16.
void channelRecord(unsigned char* record, int32_t index, int32_t dataType, int32_t channelId,
                   int32_t extra, const char* name) {
    std::memset(record, 0, kChannelRecordSize);
    putInt32(record, index);
    putInt32(record + 4, dataType);
    putInt32(record + 8, channelId);
    putInt32(record + 12, extra);
    // At most 63 characters; the NUL and the bytes after it stay zero.
    for (int i = 0; name && i < kChannelNameSize - 1 && name[i] != '\0'; ++i)
        record[16 + i] = static_cast<unsigned char>(name[i]);
}

} // namespace

ErrorMessageChain RIFile::WriteHeader() {
    if (!stream_)
        return makeError("RIFile::WriteHeader", -1, "No file stream");
    // The index offset at byte 12 stays zero until Close writes an index, so a file that is never
    // closed reads by scanning.
    unsigned char header[kHeaderSize] = {};
    std::memcpy(header, kMagic, sizeof kMagic);
    putInt32(header + 4, 1);
    putInt32(header + 8, 2);
    if (!writeExact(stream_, header, kHeaderSize))
        return makeError("RIFile::WriteHeader", -1, "Error writing to stream.");
    return {};
}

ErrorMessageChain RIFile::WriteTagHeader(int32_t type, int32_t size, int32_t w2, int32_t w3,
                                         int32_t w4, int32_t w5, int32_t w6, int32_t w7, int32_t w8,
                                         int32_t w9) {
    static const char* const where = "RIFile::WriteTagHeader";
    if (!stream_)
        return makeError(where, -1, "No file stream");
    if (size < 0 || size > kMaxPayload)
        return makeError(where, -1, "Invalid tag size.");
    // w1 stores the total size, payload plus the 40-byte header; the entry's offset is filled in
    // only once the header has been written.
    INFOTAG tag = {{type, size + kTagHeaderSize, w2, w3, w4, w5, w6, w7, w8, w9}, 0};
    // The position is taken before writing, so the directory records where the tag starts and a
    // failed write can be cut back to it.
    const int64_t position = stream_->tell();
    unsigned char bytes[kTagHeaderSize];
    for (int i = 0; i < kTagWords; ++i)
        putInt32(bytes + 4 * i, tag.w[i]);
    if (position < 0)
        return makeError(where, -1, "Error writing to stream.");
    if (!writeExact(stream_, bytes, kTagHeaderSize)) {
        // Even a partial header is marked as failed. directory_.count() is this tag's index, since
        // the tag has not been appended yet.
        writeFailed(directory_.count(), position);
        return makeError(where, -1, "Error writing to stream.");
    }
    tag.offset = static_cast<int32_t>(static_cast<uint32_t>(position));
    // Kept for the payload writers, which report a payload failure against this tag's start.
    lastTagStart_ = position;
    directory_.append(tag);
    return {};
}

// Only the first failure is kept, because everything from that tag on is unreadable and Close cuts
// the file there.
void RIFile::writeFailed(int tagsBefore, int64_t tagStart) {
    if (failedTag_ >= 0)
        return;
    failedTag_ = tagsBefore;
    failedTagStart_ = tagStart;
}

// Size and TAG_101 tags carry their values in the header words alone, with no payload.
ErrorMessageChain RIFile::WTSize(int width, int height) {
    return WriteTagHeader(TAG_SIZE, 0, width, height);
}

ErrorMessageChain RIFile::WTTag101(int32_t a, int32_t b, int32_t c) {
    return WriteTagHeader(TAG_101, 0, a, b, c);
}

// Writes the header and the pixels as one tag of width x height pixels of the type's size. For
// example, a TAG_3FLOAT region of 100 x 50 writes 60000 bytes in a tag of 60040.
ErrorMessageChain RIFile::writeRegion(const char* where, int32_t type, const void* data,
                                      int32_t channelId, int x, int y, int width, int height,
                                      int32_t w7, int32_t w8, int32_t channelIndex) {
    ErrorMessageChain result;
    if (!stream_) {
        result = makeError(where, -1, "No file stream");
    } else if (!data) {
        result = makeError(where, -1, "No data buffer.");
    } else {
        // Negative dimensions give size -1, which WriteTagHeader rejects before anything is
        // written.
        const int32_t size =
            width < 0 || height < 0
                ? -1
                : payloadSize(static_cast<int64_t>(width) * height, regionPixelSize(type));
        result = WriteTagHeader(type, size, channelId, x, y, width, height, w7, w8, channelIndex);
        if (!result.isEmpty()) {
            result = makeChainedError(result, where, -1, "Error writing tag header.");
        } else if (!writeExact(stream_, data, size)) {
            // The header is already in the directory, so the failed tag is the last entry, at
            // count minus one.
            writeFailed(directory_.count() - 1, lastTagStart_);
            result = makeError(where, -1, "Error writing data buffer.");
        }
    }
    // The outcome's code is kept in errorCode_ whether or not the write succeeded.
    errorCode_ = result.getCode(0);
    return result;
}

ErrorMessageChain RIFile::WT3Float(const void* data, int32_t channelId, int x, int y, int width,
                                   int height, int32_t w7, int32_t w8, int32_t channelIndex) {
    return writeRegion("RIFile::WT3Float", TAG_3FLOAT, data, channelId, x, y, width, height, w7, w8,
                       channelIndex);
}

ErrorMessageChain RIFile::WT2Float(const void* data, int32_t channelId, int x, int y, int width,
                                   int height, int32_t w7, int32_t w8, int32_t channelIndex) {
    return writeRegion("RIFile::WT2Float", TAG_2FLOAT, data, channelId, x, y, width, height, w7, w8,
                       channelIndex);
}

ErrorMessageChain RIFile::WTFloat(const void* data, int32_t channelId, int x, int y, int width,
                                  int height, int32_t w7, int32_t w8, int32_t channelIndex) {
    return writeRegion("RIFile::WTFloat", TAG_FLOAT, data, channelId, x, y, width, height, w7, w8,
                       channelIndex);
}

ErrorMessageChain RIFile::WTInt(const void* data, int32_t channelId, int x, int y, int width,
                                int height, int32_t w7, int32_t w8, int32_t channelIndex) {
    return writeRegion("RIFile::WTInt", TAG_INT, data, channelId, x, y, width, height, w7, w8,
                       channelIndex);
}

ErrorMessageChain RIFile::WTChan(const void* data, int32_t channelIndex, int32_t channelId,
                                 int32_t dataType, int x, int y, int width, int height, int32_t w7,
                                 int32_t w8) {
    if (!data)
        return makeError("RIFile::WTChan", -1, "No buffer channel.");
    // Data type 5 is written as TAG_3FLOAT, like type 2; an unknown data type writes nothing and
    // counts as success.
    switch (regionTagForDataType(dataType)) {
    case TAG_3FLOAT:
        return WT3Float(data, channelId, x, y, width, height, w7, w8, channelIndex);
    case TAG_2FLOAT:
        return WT2Float(data, channelId, x, y, width, height, w7, w8, channelIndex);
    case TAG_FLOAT:
        return WTFloat(data, channelId, x, y, width, height, w7, w8, channelIndex);
    case TAG_INT:
        return WTInt(data, channelId, x, y, width, height, w7, w8, channelIndex);
    default:
        return {};
    }
}

ErrorMessageChain RIFile::WTRegion(const RIRegion* region, int32_t w7, int32_t w8) {
    if (!region || (region->numChannels > 0 && !region->channels))
        return makeError("RIFile::WTRegion", -1, "No region data.");
    // Channels are written from the last index down to the first, each as its own region tag
    // carrying its index in w9; channels without data are skipped.
    for (int i = region->numChannels - 1; i >= 0; --i) {
        const RIRegionChannel& channel = region->channels[i];
        if (!channel.data)
            continue;
        ErrorMessageChain result =
            WTChan(channel.data, i, channel.channelId, channel.dataType, region->x, region->y,
                   region->width, region->height, w7, w8);
        if (!result.isEmpty()) {
            // On failure, Close writes the index of the tags before the failed one, cuts off the
            // partial tag and drops the stream, so later writes report that there is no stream.
            Close();
            return makeChainedError(result, "RIFile::WTRegion", -1,
                                    "Error writing channel buffer.");
        }
    }
    return {};
}

ErrorMessageChain RIFile::writeChannelRecords(const char* where, int32_t count,
                                              const RIChannelListEntry* list,
                                              const RIRegionChannel* region) {
    // A negative count yields size -1 and is rejected here, before any record is written.
    ErrorMessageChain result = WriteTagHeader(TAG_CHANNELS, payloadSize(count, kChannelRecordSize),
                                              count, kChannelRecordSize);
    if (!result.isEmpty())
        return makeChainedError(result, where, -1, "Error writing tag header.");
    for (int32_t i = 0; i < count; ++i) {
        unsigned char record[kChannelRecordSize];
        // Exactly one of list and region is non-null, and each record is numbered by its position.
        if (list)
            channelRecord(record, i, list[i].dataType, list[i].channelId, list[i].extra,
                          list[i].name);
        else
            channelRecord(record, i, region[i].dataType, region[i].channelId, region[i].extra,
                          region[i].name);
        if (!writeExact(stream_, record, kChannelRecordSize)) {
            // The channel tag's header is the last directory entry, so Close drops the whole tag.
            writeFailed(directory_.count() - 1, lastTagStart_);
            if (list)
                return makeError(where, -1, "Error writing channel %i", i);
            return makeError(where, -1, "Error writing info for channel %i.", i);
        }
    }
    return {};
}

ErrorMessageChain RIFile::WTChannelInfo(const RIChannelList* list) {
    static const char* const where = "RIFile::WTChannelInfo";
    if (!stream_)
        return makeError(where, -1, "No file stream");
    if (!list || (list->count > 0 && !list->channels))
        return makeError(where, -1, "No channel list.");
    return writeChannelRecords(where, list->count, list->channels, nullptr);
}

ErrorMessageChain RIFile::WTChannelInfo(const RIRegion* region) {
    static const char* const where = "RIFile::WTChannelInfo";
    ErrorMessageChain result;
    if (!stream_)
        result = makeError(where, -1, "No file stream");
    else if (!region || (region->numChannels > 0 && !region->channels))
        result = makeError(where, -1, "No region data.");
    else
        result = writeChannelRecords(where, region->numChannels, nullptr, region->channels);
    // Unlike the channel-list overload, this one keeps its outcome's code in errorCode_.
    errorCode_ = result.getCode(0);
    return result;
}

// Called only by Close. It writes an index tag listing every intact tag, then points the header at
// it.
ErrorMessageChain RIFile::writeIndex() {
    static const char* const where = "RIFile::Close";
    int count = directory_.count();
    if (failedTag_ >= 0) {
        // The tag that could not be written in full, and whatever followed it, cannot be read
        // back: leave them out of the index and cut the file back to where that tag began.
        count = failedTag_;
        if (seekTo(stream_, failedTagStart_) == 0)
            stream_->truncate();
    }
    // Taken after any truncation, so the index begins right after the last intact tag, and every
    // listed tag ends before this position, as readIndex requires.
    const int64_t position = stream_->tell();
    // The index tag itself is appended to the directory but not listed, because count was fixed
    // beforehand; its size is 40 + count * 44.
    ErrorMessageChain result = WriteTagHeader(TAG_INDEX, payloadSize(count, kInfoTagSize), count);
    if (!result.isEmpty())
        return result;
    std::vector<unsigned char> records(static_cast<size_t>(count) * kInfoTagSize);
    for (int i = 0; i < count; ++i) {
        unsigned char* record = records.data() + static_cast<size_t>(i) * kInfoTagSize;
        for (int k = 0; k < kTagWords; ++k)
            putInt32(record + 4 * k, directory_[i].w[k]);
        putInt32(record + 4 * kTagWords, directory_[i].offset);
    }
    if (count > 0 && !writeExact(stream_, records.data(), static_cast<int>(records.size())))
        return makeError(where, -1, "Error writing info tags buffer.");
    // The header's pointer is written last, so any failure before this leaves the file reading by
    // scanning.
    if (seekTo(stream_, kHeaderIndexOffsetAt) != 0)
        return makeError(where, -1, "Error seeking for info tags offset.");
    unsigned char offset[8];
    putInt64(offset, position);
    if (!writeExact(stream_, offset, sizeof offset))
        return makeError(where, -1, "Error writing info tags offset.");
    return {};
}

ErrorMessageChain RIFile::Close() {
    ErrorMessageChain result;
    if (!stream_) {
        result = makeError("RIFile::Close", -1, "No file stream.\n");
    } else if (stream_->isOpen()) {
        // The index is written only when writing_ is set and appendUnread_ is clear, which a
        // successful ReadHeader ensures.
        if (writing_ && !appendUnread_)
            result = writeIndex();
        // The stream is closed even when the index could not be written, so the file is not
        // left open behind a cleared stream pointer.
        if (stream_->close() != 0 && result.isEmpty())
            result = makeError("RIFile::Close", -1, "Error closing stream.");
    }
    // The stream pointer, directory and failure mark are reset even when nothing was open, so the
    // next file starts with no recorded tags or failure.
    stream_ = nullptr;
    directory_.clear();
    failedTag_ = -1;
    return result;
}
