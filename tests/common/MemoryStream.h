#pragma once
// An in-memory PStream for testing the operations PStream builds on read and write: it can be
// told to accept only a few more bytes or to fail with a code.
#include "common/PStream.h"

#include <algorithm>
#include <cstring>
#include <string>

class MemoryStream : public PStream {
public:
    explicit MemoryStream(std::string bytes = {}) : bytes_(std::move(bytes)) {}

    int writeLimit = -1; // bytes still accepted by write, -1 = no limit
    int failCode = 0;    // nonzero: read and write fail with it

    const std::string& data() const { return bytes_; }
    size_t position() const { return position_; }

    int open() override { return 0; }
    int close() override { return 0; }
    int flush() override { return 1; }
    int write(const void* buffer, int length, int* bytesDone) override {
        *bytesDone = 0;
        if (failCode)
            return failCode;
        int n = writeLimit < 0 ? length : std::min(length, writeLimit);
        if (writeLimit >= 0)
            writeLimit -= n;
        if (position_ + n > bytes_.size())
            bytes_.resize(position_ + n);
        std::memcpy(bytes_.data() + position_, buffer, static_cast<size_t>(n));
        position_ += static_cast<size_t>(n);
        *bytesDone = n;
        return 0;
    }
    int writeString(const char* text) override {
        int done = 0;
        return write(text, static_cast<int>(std::strlen(text)), &done);
    }
    int read(void* buffer, int length, int* bytesDone) override {
        *bytesDone = 0;
        if (failCode)
            return failCode;
        size_t n = std::min(static_cast<size_t>(length), bytes_.size() - position_);
        std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        *bytesDone = static_cast<int>(n);
        return 0;
    }
    int seekFromStart(uint32_t low, int32_t) override {
        position_ = low;
        return 0;
    }
    int seekFromCurrent(uint32_t, int32_t) override { return -1; }
    int seekFromEnd(uint32_t, int32_t) override { return -1; }
    int64_t getSize() override { return static_cast<int64_t>(bytes_.size()); }
    int64_t tell() override { return static_cast<int64_t>(position_); }
    int atEnd() override { return position_ >= bytes_.size() ? 1 : 0; }
    int isOpen() override { return 1; }

private:
    std::string bytes_;
    size_t position_ = 0;
};
