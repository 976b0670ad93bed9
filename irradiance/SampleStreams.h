#pragma once
// The map's samples as byte streams of 84-byte records: a read stream walks the samples in
// store order, a write stream rebuilds the map from records. Streams are made closed by the
// map's newReadStream()/newWriteStream() and given back through the matching delete
// operation; when the map goes first it detaches them, and from then on every operation that
// needs the map answers -1.
#include <cstdint>

#include "common/CriticalSection.h"
#include "common/PStream.h"
#include "irradiance/IrradianceSample.h"
#include "irradiance/Sequence.h"

class DefaultIrradianceMap;

class IrradianceMapStream : public PStream {
public:
    // The map is gone: forget it.
    virtual void detach() = 0;
};

class SampleReadStream : public IrradianceMapStream {
public:
    explicit SampleReadStream(DefaultIrradianceMap* map);
    ~SampleReadStream() override;

    // Goes to the first sample (none when the map is empty); -1 without a map.
    int open() override;
    int close() override;
    int flush() override { return 0; }
    int write(const void* buffer, int length, int* bytesDone) override;
    int writeString(const char* text) override;
    // Copies bytes of the current sample on; moves to the next sample only when more bytes are
    // wanted past the end of one. No current sample: 0 bytes, result 0.
    int read(void* buffer, int length, int* bytesDone) override;
    int seekFromStart(uint32_t offsetLow, int32_t offsetHigh) override;
    int seekFromCurrent(uint32_t offsetLow, int32_t offsetHigh) override;
    int seekFromEnd(uint32_t offsetLow, int32_t offsetHigh) override;
    // The map's sample count x 84 (0 without a map).
    int64_t getSize() override;
    int truncate() override { return -1; }
    // Bytes read so far.
    int64_t tell() override;
    // 1 when there is no current sample.
    int atEnd() override;
    int isOpen() override;
    void detach() override;

    // The map's samples were freed: no current sample any more.
    void forgetPosition();

private:
    DefaultIrradianceMap* map_;
    SequenceCursor<IrradianceSample> cursor_;
    int byteIndex_ = 0;
    int64_t bytesRead_ = 0;
    bool open_ = false;
    CriticalSection section_;
};

class SampleWriteStream : public IrradianceMapStream {
public:
    explicit SampleWriteStream(DefaultIrradianceMap* map);
    ~SampleWriteStream() override;

    // Clears the map; -1 without a map.
    int open() override;
    // Flushes; a partial record (1-83 bytes) is dropped. -1 when the last record did not fit.
    int close() override;
    // Adds the buffered record when it is complete; -1 when it does not fit in memory.
    int flush() override;
    // Appends the bytes; a record is added when the byte after it arrives (or at flush/close).
    // -1 when a record does not fit in memory, with the bytes taken before it counted done.
    int write(const void* buffer, int length, int* bytesDone) override;
    int writeString(const char* text) override;
    int read(void* buffer, int length, int* bytesDone) override;
    int seekFromStart(uint32_t offsetLow, int32_t offsetHigh) override;
    int seekFromCurrent(uint32_t offsetLow, int32_t offsetHigh) override;
    int seekFromEnd(uint32_t offsetLow, int32_t offsetHigh) override;
    // Bytes written so far.
    int64_t getSize() override;
    int truncate() override { return -1; }
    int64_t tell() override;
    int atEnd() override { return 1; }
    int isOpen() override;
    void detach() override;

private:
    // Adds the full buffered record; false when memory ran out (the record stays buffered).
    bool addBufferedRecord();

    DefaultIrradianceMap* map_;
    alignas(IrradianceSample) unsigned char record_[sizeof(IrradianceSample)];
    int buffered_ = 0;
    int64_t bytesWritten_ = 0;
    bool open_ = false;
    CriticalSection section_;
};
