// RIFile: opening and the directory queries. Writing is in RIFileWrite.cpp, reading the header
// and the tags in RIFileRead.cpp.
#include "plugins/rawimage/RIFile.h"

#include "common/PFileStream.h"
#include "plugins/rawimage/RIFileIO.h"

namespace {

constexpr int kDirectoryStep = 100;

} // namespace

// The directory list is built with the step of 100.
RIFile::RIFile() : directory_(kDirectoryStep) {}

RIFile::~RIFile() {
    delete ownStream_;
}

ErrorMessageChain RIFile::openWith(const char* where, const char* fileName, PStream* stream,
                                   uint32_t access, bool writing) {
    // Reopening drops any own stream of an earlier open; a caller's stream is never deleted here.
    delete ownStream_;
    ownStream_ = nullptr;
    stream_ = nullptr;
    failedTag_ = -1;
    // Append sets this again after openWith, even when the open failed.
    appendUnread_ = false;
    // A null name is opened and reported as an empty text.
    const char* name = fileName ? fileName : "";
    if (stream) {
        stream_ = stream;
        // A caller's stream is taken as already open, so the result is success.
        errorCode_ = 0;
    } else {
        ownStream_ = new PFileStream;
        // No access means a new file: created, or emptied when it exists.
        errorCode_ = access == 0 ? ownStream_->create(name, 0)
                                 : ownStream_->openFile(name, access, os::FILE_SHARE_READ, 0);
        stream_ = ownStream_;
    }
    // Set even when the open fails.
    writing_ = writing;
    if (errorCode_ != 0)
        return makeError(where, errorCode_, "Error creating file \"%s\" (%i)", name, errorCode_);
    return {};
}

ErrorMessageChain RIFile::Create(const char* fileName, PStream* stream) {
    // Create and Open clear the directory; Append leaves it for its ReadHeader.
    directory_.clear();
    return openWith("RIFile::Create", fileName, stream, 0, true);
}

ErrorMessageChain RIFile::Open(const char* fileName, PStream* stream) {
    directory_.clear();
    return openWith("RIFile::Open", fileName, stream, os::GENERIC_READ, false);
}

ErrorMessageChain RIFile::Append(const char* fileName, PStream* stream) {
    ErrorMessageChain result =
        openWith("RIFile::Append", fileName, stream, os::GENERIC_READ | os::GENERIC_WRITE, true);
    // Set whatever the result, so Close writes no index until a ReadHeader succeeds.
    appendUnread_ = true;
    return result;
}

int RIFile::GetNumTags() {
    return directory_.count();
}

int RIFile::FindTag(int32_t type, int start) {
    const int n = directory_.count();
    if (start < 0 || start >= n)
        return -1;
    for (int i = start; i < n; ++i)
        if (directory_[i].w[0] == type)
            return i;
    return -1;
}

int RIFile::FindNextRegion(int index) {
    const int n = directory_.count();
    if (index < 0 || index >= n)
        return -1;
    // The search starts after index, so index itself is never returned.
    for (int i = index + 1; i < n; ++i)
        if (rawimage::isRegionTag(directory_[i].w[0]))
            return i;
    return -1;
}

const INFOTAG* RIFile::GetTag(int index) {
    if (index < 0 || index >= directory_.count())
        return nullptr;
    return &directory_[index];
}

int RIFile::GetTagDataSize(int index) {
    if (index < 0 || index >= directory_.count())
        return -1;
    // w[1] includes the 40-byte tag header; a tag of 52 bytes has 12 bytes of payload.
    return directory_[index].w[1] - rawimage::kTagHeaderSize;
}

int RIFile::ReadTagData(int index, void* buffer) {
    const int size = GetTagDataSize(index);
    if (size < 0 || (size > 0 && !buffer))
        return rawimage::TAG_DATA_OUT_OF_RANGE;
    if (!stream_)
        return rawimage::TAG_DATA_SEEK;
    // The offset is widened as unsigned 32 bits, so an offset at or above 2 GiB does not turn
    // negative.
    const int64_t start = static_cast<uint32_t>(directory_[index].offset);
    // The payload starts right after the tag header.
    if (rawimage::seekTo(stream_, start + rawimage::kTagHeaderSize) != 0)
        return rawimage::TAG_DATA_SEEK;
    if (size == 0)
        return rawimage::TAG_DATA_OK;
    bool complete = false;
    // Only the completeness flag decides the answer; a payload read short gives TAG_DATA_READ.
    rawimage::readExact(stream_, buffer, size, &complete);
    return complete ? rawimage::TAG_DATA_OK : rawimage::TAG_DATA_READ;
}
