#include "common/PStream.h"

#include <cstring>

PStream::~PStream() = default;

int PStream::truncate() {
    return -1;
}

namespace {

void report(int* bytesDone, int value) {
    if (bytesDone)
        *bytesDone = value;
}

} // namespace

int PStream::writeBlock16(const void* data, uint16_t length, int* bytesDone) {
    const unsigned char prefix[2] = {static_cast<unsigned char>(length & 0xFF),
                                     static_cast<unsigned char>(length >> 8)};
    int prefixDone = 0;
    report(bytesDone, 0);
    int result = write(prefix, 2, &prefixDone);
    if (result != 0) {
        report(bytesDone, prefixDone);
        return result;
    }
    if (prefixDone < 2) {
        report(bytesDone, prefixDone);
        return -1;
    }
    report(bytesDone, 2);
    if (length == 0)
        return 0;
    int dataDone = 0;
    result = write(data, length, &dataDone);
    report(bytesDone, dataDone + 2);
    return result;
}

namespace {

// Reads the u16 prefix. Answers 0 with *length set, or the read's error / -1 for a short prefix.
int readPrefix(PStream& stream, uint16_t* length, int* bytesDone) {
    unsigned char prefix[2] = {0, 0};
    int done = 0;
    int result = stream.read(prefix, 2, &done);
    report(bytesDone, done);
    if (result != 0)
        return result;
    if (done < 2)
        return -1;
    *length = static_cast<uint16_t>(prefix[0] | (prefix[1] << 8));
    return 0;
}

} // namespace

int PStream::readBlock16(void* data, uint16_t* lengthOut, int* bytesDone) {
    if (lengthOut)
        *lengthOut = 0;
    uint16_t length = 0;
    int result = readPrefix(*this, &length, bytesDone);
    if (result != 0 || length == 0)
        return result;
    int done = 0;
    result = read(data, length, &done);
    report(bytesDone, done + 2);
    if (lengthOut)
        *lengthOut = length;
    return result;
}

int PStream::readString16(char* text, uint16_t* capacityInLengthOut, int* bytesDone) {
    // Without a buffer there is no room at all.
    const int capacity = text && capacityInLengthOut ? *capacityInLengthOut : 0;
    uint16_t length = 0;
    int result = readPrefix(*this, &length, bytesDone);
    if (result != 0)
        return result;
    // Signed: a capacity of 0 leaves room for nothing, not even the terminator.
    if (static_cast<int>(length) > capacity - 1)
        return -1;
    if (length == 0) {
        text[0] = '\0';
        *capacityInLengthOut = 0;
        return 0;
    }
    int done = 0;
    result = read(text, length, &done);
    if (done < 0)
        done = 0;
    // A short read leaves no stale bytes between what arrived and the terminator.
    if (done < length)
        std::memset(text + done, 0, static_cast<size_t>(length - done));
    text[length] = '\0';
    *capacityInLengthOut = length;
    report(bytesDone, done + 2);
    return result;
}
