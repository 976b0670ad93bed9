/*
 * Wraps an os::File behind the PStream interface. setFile or create store a name and the open
 * parameters, openWith closes any file held and opens the stored name, and the other methods
 * forward to the file. Each result is 0 for success or an OS error code, except flush. openCount_
 * rises with each successful open and falls with each successful close, and nameCut_ blocks every
 * open of a name that did not fit.
 */
#include "common/PFileStream.h"

#include "platform/os/LastError.h"

#include <cstring>

namespace {

int lastError() {
    int code = static_cast<int>(os::getLastError());
    // A failure must never read as success.
    return code != 0 ? code : static_cast<int>(os::ERROR_GEN_FAILURE);
}

// The halves join into a signed offset: low 0 with high -1 gives -4294967296, so a negative high
// seeks backwards.
int64_t offsetOf(uint32_t low, int32_t high) {
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32) | low);
}

} // namespace

PFileStream::PFileStream()
    : access_(os::GENERIC_READ | os::GENERIC_WRITE), shareMode_(os::FILE_SHARE_READ), openMode_(2) {
}

PFileStream::~PFileStream() {
    // The count falls only when the close succeeds, as in close().
    if (file_.isOpen() && file_.close())
        --openCount_;
}

void PFileStream::storeName(const char* name) {
    if (!name)
        name = "";
    size_t length = std::strlen(name);
    // A 300-character name is copied as its first 259 characters and flagged, so openWith refuses
    // it.
    nameCut_ = length > kNameCapacity - 1;
    if (nameCut_)
        length = kNameCapacity - 1;
    std::memcpy(name_, name, length);
    name_[length] = '\0';
}

int PFileStream::openWith(uint32_t access, uint32_t shareMode, os::Disposition disposition) {
    // Opening again replaces the file held, which is closed rather than leaked; a failed open
    // leaves the stream without a file.
    if (file_.isOpen() && file_.close())
        --openCount_;
    if (nameCut_) {
        // The stored name is only the start of the one asked for: opening it would reach a
        // different file.
        os::setLastError(os::ERROR_FILENAME_EXCED_RANGE);
        return static_cast<int>(os::ERROR_FILENAME_EXCED_RANGE);
    }
    // On failure the count is left unchanged.
    if (!file_.open(name_, access, shareMode, disposition))
        return lastError();
    ++openCount_;
    return 0;
}

int PFileStream::open() {
    os::Disposition disposition = openMode_ == 2   ? os::OPEN_ALWAYS
                                  : openMode_ == 3 ? os::CREATE_ALWAYS
                                                   : os::OPEN_EXISTING;
    return openWith(access_, shareMode_, disposition);
}

int PFileStream::close() {
    // With no file held the OS close fails, so the count is not decremented.
    if (!file_.close())
        return lastError();
    --openCount_;
    return 0;
}

int PFileStream::flush() {
    return file_.flush() ? 1 : 0;
}

int PFileStream::write(const void* buffer, int length, int* bytesDone) {
    uint32_t done = 0;
    // A negative length never reaches the OS: the error is set so that lastError reports it
    // instead of a general failure, and *bytesDone gets 0.
    bool ok = length >= 0 ? file_.write(buffer, static_cast<uint32_t>(length), &done)
                          : (os::setLastError(os::ERROR_INVALID_PARAMETER), false);
    if (bytesDone)
        *bytesDone = static_cast<int>(done);
    // A write that succeeds with fewer bytes still answers 0; only *bytesDone shows how much went
    // out.
    return ok ? 0 : lastError();
}

int PFileStream::writeString(const char* text) {
    int done = 0;
    // A null text writes zero bytes, and the count written is discarded.
    return write(text, text ? static_cast<int>(std::strlen(text)) : 0, &done);
}

int PFileStream::read(void* buffer, int length, int* bytesDone) {
    uint32_t done = 0;
    bool ok = length >= 0 ? file_.read(buffer, static_cast<uint32_t>(length), &done)
                          : (os::setLastError(os::ERROR_INVALID_PARAMETER), false);
    if (bytesDone)
        *bytesDone = static_cast<int>(done);
    return ok ? 0 : lastError();
}

int PFileStream::seekFromStart(uint32_t offsetLow, int32_t offsetHigh) {
    return file_.seek(offsetOf(offsetLow, offsetHigh), os::FILE_BEGIN) ? 0 : lastError();
}

int PFileStream::seekFromCurrent(uint32_t offsetLow, int32_t offsetHigh) {
    return file_.seek(offsetOf(offsetLow, offsetHigh), os::FILE_CURRENT) ? 0 : lastError();
}

int PFileStream::seekFromEnd(uint32_t offsetLow, int32_t offsetHigh) {
    return file_.seek(offsetOf(offsetLow, offsetHigh), os::FILE_END) ? 0 : lastError();
}

int64_t PFileStream::getSize() {
    return file_.size();
}

int PFileStream::truncate() {
    return file_.truncate() ? 0 : lastError();
}

int64_t PFileStream::tell() {
    return file_.tell();
}

int PFileStream::atEnd() {
    // A position past the end also counts as the end.
    return tell() >= getSize() ? 1 : 0;
}

int PFileStream::isOpen() {
    return openCount_;
}

int PFileStream::openFile(const char* name, uint32_t access, uint32_t shareMode, int openMode) {
    // setFile always answers 0, so only the result of the open matters.
    setFile(name, access, shareMode, openMode);
    return open();
}

int64_t PFileStream::getFileSize(const char* name) {
    int64_t size = -1;
    // A null name answers -1 without asking the OS.
    if (!name || !os::findFirstFileSize(name, &size))
        return -1;
    return size;
}

int PFileStream::setFile(const char* name, uint32_t access, uint32_t shareMode, int openMode) {
    storeName(name);
    access_ = access;
    shareMode_ = shareMode;
    openMode_ = openMode;
    return 0;
}

int PFileStream::create(const char* name, int append) {
    storeName(name);
    const uint32_t access = os::GENERIC_READ | os::GENERIC_WRITE;
    // Any value other than 1, such as 0 or 2, creates or empties the file.
    if (append != 1)
        return openWith(access, os::FILE_SHARE_READ, os::CREATE_ALWAYS);
    int result = openWith(access, os::FILE_SHARE_READ, os::OPEN_ALWAYS);
    if (result != 0)
        return result;
    // The error is taken before closing, which could change the last error; the file is then
    // closed and the count dropped, so a failed append leaves nothing open.
    if (!file_.seek(0, os::FILE_END)) {
        result = lastError();
        file_.close();
        --openCount_;
        return result;
    }
    return 0;
}
