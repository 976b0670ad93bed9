#pragma once
// Streams for driving RIFile without a file: an in-memory stream, and one that fails or writes
// short at the k-th call of a chosen operation.
#include "common/PStream.h"

#include <string>

namespace rawtest {

class MemStream : public PStream {
public:
    explicit MemStream(std::string bytes = {}) : bytes_(std::move(bytes)) {}

    int open() override;
    int close() override;
    int flush() override { return 1; }
    int write(const void* buffer, int length, int* bytesDone) override;
    int writeString(const char* text) override;
    int read(void* buffer, int length, int* bytesDone) override;
    int seekFromStart(uint32_t offsetLow, int32_t offsetHigh) override;
    int seekFromCurrent(uint32_t offsetLow, int32_t offsetHigh) override;
    int seekFromEnd(uint32_t offsetLow, int32_t offsetHigh) override;
    int64_t getSize() override { return static_cast<int64_t>(bytes_.size()); }
    int truncate() override;
    int64_t tell() override { return position_; }
    int atEnd() override { return position_ >= getSize() ? 1 : 0; }
    int isOpen() override { return open_ ? 1 : 0; }

    const std::string& bytes() const { return bytes_; }
    // Highest position a seek asked for (to check that seeks use all 64 bits).
    int64_t farthestSeek() const { return farthestSeek_; }

protected:
    int seekTo(int64_t position);

private:
    std::string bytes_;
    int64_t position_ = 0;
    int64_t farthestSeek_ = 0;
    bool open_ = true;
};

enum class Op { Write, Read, Seek, Truncate, Close, Tell };
enum class Fault {
    Fail,  // the call answers an error (112) and transfers nothing
    Short, // write or read: half the bytes, and success
};

// Fails the k-th call (1-based) of one operation, and every later one when sticky.
class FaultyStream : public MemStream {
public:
    FaultyStream(std::string bytes, Op op, int k, Fault fault, bool sticky = false)
        : MemStream(std::move(bytes)), op_(op), k_(k), fault_(fault), sticky_(sticky) {}

    int write(const void* buffer, int length, int* bytesDone) override;
    int read(void* buffer, int length, int* bytesDone) override;
    int seekFromStart(uint32_t offsetLow, int32_t offsetHigh) override;
    int seekFromCurrent(uint32_t offsetLow, int32_t offsetHigh) override;
    int seekFromEnd(uint32_t offsetLow, int32_t offsetHigh) override;
    int truncate() override;
    int close() override;
    int64_t tell() override;

    // Whether the fault has struck.
    bool struck() const { return struck_; }
    int calls(Op op) const { return calls_[static_cast<int>(op)]; }

private:
    bool strike(Op op);

    Op op_;
    int k_;
    Fault fault_;
    bool sticky_;
    bool struck_ = false;
    int calls_[6] = {};
};

} // namespace rawtest
