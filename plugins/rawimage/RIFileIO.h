#pragma once
// Small stream helpers shared by RIFile's readers and writers.
#include "common/PStream.h"

#include <cstdint>

namespace rawimage {

// Seeks with the full 64-bit position.
inline int seekTo(PStream* stream, int64_t position) {
    return stream->seekFromStart(static_cast<uint32_t>(static_cast<uint64_t>(position)),
                                 static_cast<int32_t>(position >> 32));
}

// Reads length bytes: the stream's code, with *complete telling whether all of them came.
inline int readExact(PStream* stream, void* buffer, int length, bool* complete) {
    int done = 0;
    const int rc = stream->read(buffer, length, &done);
    *complete = rc == 0 && done == length;
    return rc;
}

// A write fails when the stream reports an error or writes fewer bytes than asked.
inline bool writeExact(PStream* stream, const void* buffer, int length) {
    int done = 0;
    const int rc = stream->write(buffer, length, &done);
    return rc == 0 && done == length;
}

} // namespace rawimage
