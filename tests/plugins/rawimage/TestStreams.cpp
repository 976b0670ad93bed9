/*
 * Implements an in-memory PStream over a std::string, plus a subclass that injects faults.
 * MemStream keeps its position separate from the buffer size. A seek may therefore go past the
 * end, and a later write zero-fills the gap. Reads, writes, seeks, truncate and close answer
 * kInvalidHandle while the stream is closed. FaultyStream counts the calls of each Op in calls_.
 * Its strike decides per call whether the chosen operation fails; otherwise the call goes to
 * MemStream's version.
 */
#include "TestStreams.h"

#include <algorithm>
#include <cstring>

namespace rawtest {

namespace {
constexpr int kDiskFull = 112;
constexpr int kNegativeSeek = 131;
constexpr int kInvalidHandle = 6;

// Rebuilds a signed 64-bit offset from two halves, casting high to unsigned before the shift. Low
// 0xFFFFFFFF with high -1 gives -1, and low 0 with high 1 gives 4294967296.
int64_t join(uint32_t low, int32_t high) {
    return static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(high)) << 32 | low);
}
} // namespace

// Reopening rewinds to 0 but keeps the bytes. open_ starts true, so a new stream works without
// calling open.
int MemStream::open() {
    open_ = true;
    position_ = 0;
    return 0;
}

int MemStream::close() {
    if (!open_)
        return kInvalidHandle;
    open_ = false;
    return 0;
}

int MemStream::write(const void* buffer, int length, int* bytesDone) {
    if (bytesDone)
        *bytesDone = 0;
    if (!open_)
        return kInvalidHandle;
    // A zero or negative length succeeds, writes nothing and leaves the position where it was.
    if (length <= 0)
        return 0;
    const auto end = static_cast<size_t>(position_) + static_cast<size_t>(length);
    if (bytes_.size() < end)
        bytes_.resize(end, '\0');
    std::memcpy(bytes_.data() + position_, buffer, static_cast<size_t>(length));
    position_ = static_cast<int64_t>(end);
    if (bytesDone)
        *bytesDone = length;
    return 0;
}

int MemStream::writeString(const char* text) {
    return write(text, static_cast<int>(std::strlen(text)), nullptr);
}

int MemStream::read(void* buffer, int length, int* bytesDone) {
    if (bytesDone)
        *bytesDone = 0;
    if (!open_)
        return kInvalidHandle;
    // Copies at most what lies between the position and the end. A position past the end, which
    // seekTo allows, gives 0 available, so a read there succeeds with 0 bytes.
    const int64_t available = std::max<int64_t>(0, getSize() - position_);
    const int n = static_cast<int>(std::min<int64_t>(std::max(length, 0), available));
    if (n > 0)
        std::memcpy(buffer, bytes_.data() + position_, static_cast<size_t>(n));
    position_ += n;
    if (bytesDone)
        *bytesDone = n;
    return 0;
}

int MemStream::seekTo(int64_t position) {
    if (!open_)
        return kInvalidHandle;
    if (position < 0)
        return kNegativeSeek;
    // Records the largest offset ever requested, including offsets beyond the data, so tests can
    // check that high halves were honoured.
    farthestSeek_ = std::max(farthestSeek_, position);
    position_ = position;
    return 0;
}

int MemStream::seekFromStart(uint32_t low, int32_t high) {
    return seekTo(join(low, high));
}
int MemStream::seekFromCurrent(uint32_t low, int32_t high) {
    // Relative seeks go through seekTo. One that lands before 0 fails with kNegativeSeek and
    // leaves the position unchanged.
    return seekTo(position_ + join(low, high));
}
int MemStream::seekFromEnd(uint32_t low, int32_t high) {
    return seekTo(getSize() + join(low, high));
}

int MemStream::truncate() {
    if (!open_)
        return kInvalidHandle;
    // Cuts the data to the current position, or zero-extends it if the position lies past the end.
    bytes_.resize(static_cast<size_t>(position_), '\0');
    return 0;
}

// Counts every call of op, then fires only for the configured op when its count equals k_, or
// exceeds it with sticky_ set. With k_ 2 and not sticky, call 1 passes, call 2 fails and call 3
// passes. struck_ stays true once set.
bool FaultyStream::strike(Op op) {
    const int n = ++calls_[static_cast<int>(op)];
    if (op != op_ || n < k_ || (n > k_ && !sticky_))
        return false;
    struck_ = true;
    return true;
}

int FaultyStream::write(const void* buffer, int length, int* bytesDone) {
    if (!strike(Op::Write))
        return MemStream::write(buffer, length, bytesDone);
    // A short fault forwards half the length, rounded down, and reports success, so the caller
    // sees fewer bytes done than it asked for.
    if (fault_ == Fault::Short)
        return MemStream::write(buffer, length / 2, bytesDone);
    if (bytesDone)
        *bytesDone = 0;
    return kDiskFull;
}

int FaultyStream::read(void* buffer, int length, int* bytesDone) {
    if (!strike(Op::Read))
        return MemStream::read(buffer, length, bytesDone);
    if (fault_ == Fault::Short)
        return MemStream::read(buffer, length / 2, bytesDone);
    if (bytesDone)
        *bytesDone = 0;
    return kDiskFull;
}

int FaultyStream::seekFromStart(uint32_t low, int32_t high) {
    return strike(Op::Seek) ? kDiskFull : MemStream::seekFromStart(low, high);
}
int FaultyStream::seekFromCurrent(uint32_t low, int32_t high) {
    return strike(Op::Seek) ? kDiskFull : MemStream::seekFromCurrent(low, high);
}
int FaultyStream::seekFromEnd(uint32_t low, int32_t high) {
    return strike(Op::Seek) ? kDiskFull : MemStream::seekFromEnd(low, high);
}
int FaultyStream::truncate() {
    return strike(Op::Truncate) ? kDiskFull : MemStream::truncate();
}
int FaultyStream::close() {
    // A failing close still closes the underlying stream, so isOpen reports 0 even though the
    // error is returned.
    if (strike(Op::Close)) {
        MemStream::close();
        return kDiskFull;
    }
    return MemStream::close();
}
int64_t FaultyStream::tell() {
    // A struck tell answers -1 instead of a position.
    return strike(Op::Tell) ? -1 : MemStream::tell();
}

} // namespace rawtest
