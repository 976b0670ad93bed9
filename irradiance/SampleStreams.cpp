/*
 * Adapts the map's sample store to the byte-stream interface, one IrradianceSample record per
 * sizeof bytes. The read stream walks a cursor over the store and copies records out piece by
 * piece, keeping the byte offset within the current record across calls. The write stream collects
 * bytes in a one-record buffer and hands each completed record to the map. Each stream guards its
 * state with its own spin section, held through the Hold guard for the length of an operation, and
 * a null map pointer after detach() makes the calls that need the map fail.
 */
#include "irradiance/SampleStreams.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "irradiance/DefaultIrradianceMap.h"

namespace {

const int kRecordSize = static_cast<int>(sizeof(IrradianceSample));

void setDone(int* bytesDone, int value) {
    if (bytesDone)
        *bytesDone = value;
}

// Leaves the section on every return path of an operation; copying is deleted so the section is
// left exactly once.
class Hold {
public:
    explicit Hold(CriticalSection& section) : section_(section) { section_.enter(); }
    ~Hold() { section_.leave(); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

private:
    CriticalSection& section_;
};

} // namespace

// ---- read stream -------------------------------------------------------------------------

SampleReadStream::SampleReadStream(DefaultIrradianceMap* map) : map_(map) {
    section_.initSpin();
}

SampleReadStream::~SampleReadStream() = default;

int SampleReadStream::open() {
    Hold hold(section_);
    if (!map_)
        return -1;
    // On an empty map cursorAt(0) gives a null block, so read() then yields 0 bytes and atEnd()
    // reports 1.
    cursor_ = map_->samples().cursorAt(0);
    open_ = true;
    byteIndex_ = 0;
    bytesRead_ = 0;
    return 0;
}

int SampleReadStream::close() {
    Hold hold(section_);
    if (!open_)
        return -1;
    cursor_ = SequenceCursor<IrradianceSample>();
    byteIndex_ = 0;
    bytesRead_ = 0;
    open_ = false;
    return 0;
}

int SampleReadStream::write(const void*, int, int* bytesDone) {
    setDone(bytesDone, 0);
    return -1;
}

int SampleReadStream::writeString(const char*) {
    return -1;
}

int SampleReadStream::read(void* buffer, int length, int* bytesDone) {
    setDone(bytesDone, 0);
    Hold hold(section_);
    if (!open_)
        return -1;
    // With no current sample the call succeeds with 0 bytes before the map is checked, so a
    // detached stream with no position still reads 0 rather than failing.
    if (!cursor_.block || length <= 0)
        return 0;
    if (!map_)
        return -1;
    auto* out = static_cast<unsigned char*>(buffer);
    int copied = 0;
    while (copied < length && cursor_.block) {
        // Example: a 100-byte read from the start copies the first sample's 84 bytes, advances,
        // then copies 16 bytes of the second, leaving byteIndex_ at 16. A read of exactly 84 bytes
        // leaves the cursor on the first sample, so atEnd() still reports 0.
        if (byteIndex_ == kRecordSize) {
            // Only moves on when more bytes are wanted past the end of this sample.
            Sequence<IrradianceSample>::advance(cursor_);
            byteIndex_ = 0;
            continue;
        }
        const auto* record =
            reinterpret_cast<const unsigned char*>(Sequence<IrradianceSample>::at(cursor_));
        const int n = std::min(kRecordSize - byteIndex_, length - copied);
        std::memcpy(out + copied, record + byteIndex_, static_cast<size_t>(n));
        byteIndex_ += n;
        copied += n;
    }
    bytesRead_ += copied;
    setDone(bytesDone, copied);
    return 0;
}

int SampleReadStream::seekFromStart(uint32_t, int32_t) {
    return -1;
}
int SampleReadStream::seekFromCurrent(uint32_t, int32_t) {
    return -1;
}
int SampleReadStream::seekFromEnd(uint32_t, int32_t) {
    return -1;
}

int64_t SampleReadStream::getSize() {
    Hold hold(section_);
    return map_ ? static_cast<int64_t>(map_->samples().count()) * kRecordSize : 0;
}

int64_t SampleReadStream::tell() {
    Hold hold(section_);
    return bytesRead_;
}

int SampleReadStream::atEnd() {
    Hold hold(section_);
    return cursor_.block ? 0 : 1;
}

int SampleReadStream::isOpen() {
    Hold hold(section_);
    return open_ ? 1 : 0;
}

void SampleReadStream::detach() {
    Hold hold(section_);
    map_ = nullptr;
}

void SampleReadStream::forgetPosition() {
    Hold hold(section_);
    cursor_ = SequenceCursor<IrradianceSample>();
    byteIndex_ = 0;
}

// ---- write stream ------------------------------------------------------------------------

SampleWriteStream::SampleWriteStream(DefaultIrradianceMap* map) : map_(map) {
    section_.initSpin();
}

SampleWriteStream::~SampleWriteStream() = default;

int SampleWriteStream::open() {
    DefaultIrradianceMap* map = nullptr;
    {
        Hold hold(section_);
        map = map_;
    }
    if (!map)
        return -1;
    // Cleared outside the stream's section: clearing takes the map's parameter section, and
    // the map's destruction takes that one first and this stream's after it.
    map->clear();
    Hold hold(section_);
    // Checked again because detach() may have run while the section was released during clear().
    if (!map_)
        return -1;
    open_ = true;
    buffered_ = 0;
    bytesWritten_ = 0;
    return 0;
}

int SampleWriteStream::close() {
    Hold hold(section_);
    if (!open_)
        return -1;
    // A whole record that finds no room fails the close; a partial one is dropped as ever.
    const bool kept = !map_ || buffered_ != kRecordSize || addBufferedRecord();
    buffered_ = 0;
    open_ = false;
    return kept ? 0 : -1;
}

int SampleWriteStream::flush() {
    Hold hold(section_);
    if (!open_ || !map_)
        return -1;
    if (buffered_ == kRecordSize) {
        if (!addBufferedRecord())
            return -1;
    }
    return 0;
}

bool SampleWriteStream::addBufferedRecord() {
    try {
        map_->addSample(reinterpret_cast<const IrradianceSample*>(record_));
    } catch (const std::bad_alloc&) {
        // The record stays buffered: the stream's write fails, the map keeps what it had.
        return false;
    }
    // The buffer is emptied only after a successful add, so a later flush(), close() or write()
    // retries the same record.
    buffered_ = 0;
    return true;
}

int SampleWriteStream::write(const void* buffer, int length, int* bytesDone) {
    setDone(bytesDone, 0);
    Hold hold(section_);
    if (!open_ || !map_)
        return -1;
    if (length <= 0)
        return 0;
    const auto* in = static_cast<const unsigned char*>(buffer);
    int taken = 0;
    while (taken < length) {
        // A full record goes in only when a byte after it arrives.
        if (buffered_ == kRecordSize && !addBufferedRecord()) {
            // Counts only this call's bytes taken before the failed add; the full record stays
            // buffered and is retried first by the next write.
            bytesWritten_ += taken;
            setDone(bytesDone, taken);
            return -1;
        }
        const int n = std::min(kRecordSize - buffered_, length - taken);
        std::memcpy(record_ + buffered_, in + taken, static_cast<size_t>(n));
        buffered_ += n;
        taken += n;
    }
    bytesWritten_ += length;
    setDone(bytesDone, length);
    return 0;
}

int SampleWriteStream::writeString(const char*) {
    return -1;
}

int SampleWriteStream::read(void*, int, int* bytesDone) {
    setDone(bytesDone, 0);
    return -1;
}

int SampleWriteStream::seekFromStart(uint32_t, int32_t) {
    return -1;
}
int SampleWriteStream::seekFromCurrent(uint32_t, int32_t) {
    return -1;
}
int SampleWriteStream::seekFromEnd(uint32_t, int32_t) {
    return -1;
}

// Includes a trailing partial record that close() would drop.
int64_t SampleWriteStream::getSize() {
    Hold hold(section_);
    return bytesWritten_;
}

int64_t SampleWriteStream::tell() {
    Hold hold(section_);
    return bytesWritten_;
}

int SampleWriteStream::isOpen() {
    Hold hold(section_);
    return open_ ? 1 : 0;
}

void SampleWriteStream::detach() {
    Hold hold(section_);
    map_ = nullptr;
}
