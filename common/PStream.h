#pragma once
// The byte-stream interface: reads and writes that report the bytes done, 64-bit positions, and
// blocks and strings behind a 16-bit little-endian length prefix (a length of 0 is followed by
// nothing; strings are stored without their terminator).
//
// Results are 0 for success, otherwise an error code: the system's last-error code for file
// streams, -1 for the stream's own checks. flush() is the exception (see PFileStream). A null
// bytesDone is allowed wherever one is taken.
#include <cstdint>

class PStream {
public:
    virtual ~PStream();

    virtual int open() = 0;
    virtual int close() = 0;
    virtual int flush() = 0;
    virtual int write(const void* buffer, int length, int* bytesDone) = 0;
    // The text's characters without the terminator; the byte count is not reported.
    virtual int writeString(const char* text) = 0;
    // The u16 length, then the data. bytesDone counts both.
    virtual int writeBlock16(const void* data, uint16_t length, int* bytesDone);
    // A read at the end succeeds with fewer (or 0) bytes: compare bytesDone with length.
    virtual int read(void* buffer, int length, int* bytesDone) = 0;
    // data must have room for 65535 bytes. *lengthOut receives the announced length.
    virtual int readBlock16(void* data, uint16_t* lengthOut, int* bytesDone);
    // *capacityInLengthOut holds text's capacity (terminator included) on entry and the string's
    // length on success. A string that does not fit answers -1 and reads nothing further.
    virtual int readString16(char* text, uint16_t* capacityInLengthOut, int* bytesDone);
    // Seeks with the signed 64-bit offset (offsetHigh << 32 | offsetLow).
    virtual int seekFromStart(uint32_t offsetLow, int32_t offsetHigh) = 0;
    virtual int seekFromCurrent(uint32_t offsetLow, int32_t offsetHigh) = 0;
    virtual int seekFromEnd(uint32_t offsetLow, int32_t offsetHigh) = 0;
    // -1 on failure.
    virtual int64_t getSize() = 0;
    // Ends the stream at the current position; streams that cannot answer -1.
    virtual int truncate();
    // -1 on failure.
    virtual int64_t tell() = 0;
    // 1 at the end, else 0.
    virtual int atEnd() = 0;
    // Nonzero when open.
    virtual int isOpen() = 0;
};
