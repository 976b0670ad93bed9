/*
 * Reads a file line by line through a 64 KiB buffer that is allocated on the first open and kept
 * when the object is reopened. readLine copies out of the unread window between begin_ and end_,
 * and fill reloads that window from the file only once it is empty. eof_ stops further reads after
 * an end or a failed read until close resets the window and the flag.
 */
#include "installer/engine/records/BufferedFile.h"

#include <cstring>

bool BufferedFile::open(const char* path) {
    close();
    if (!file_.open(path, os::GENERIC_READ, os::FILE_SHARE_READ, os::OPEN_EXISTING))
        return false;
    if (!buffer_)
        buffer_ = std::make_unique<char[]>(kBufferSize);
    path_ = path;
    return true;
}

void BufferedFile::close() {
    if (file_.isOpen())
        file_.close();
    begin_ = end_ = 0;
    eof_ = false;
    path_.clear();
}

bool BufferedFile::fill() {
    if (begin_ < end_)
        return true;
    if (eof_ || !file_.isOpen())
        return false;
    uint32_t done = 0;
    // A failed read is treated as the end too, so fill never retries it; only close, which open
    // calls, clears eof_ again.
    if (!file_.read(buffer_.get(), kBufferSize, &done) || done == 0) {
        eof_ = true;
        return false;
    }
    begin_ = 0;
    end_ = static_cast<int>(done);
    return true;
}

char* BufferedFile::readLine(char* line, int size) {
    if (line == nullptr || size < 2)
        return nullptr;
    int n = 0;
    while (n < size - 1 && fill()) {
        int room = size - 1 - n;
        int avail = end_ - begin_;
        int take = avail < room ? avail : room;
        const char* start = buffer_.get() + begin_;
        const void* lf = std::memchr(start, '\n', static_cast<size_t>(take));
        // Taking bytes through the line feed leaves what follows in the buffer for the next call;
        // without a line feed, up to size - 1 bytes are taken, so a longer line comes back in
        // pieces.
        if (lf != nullptr)
            take = static_cast<int>(static_cast<const char*>(lf) - start) + 1;
        std::memcpy(line + n, start, static_cast<size_t>(take));
        n += take;
        begin_ += take;
        if (lf != nullptr)
            break;
    }
    if (n == 0)
        return nullptr;
    line[n] = '\0';
    return line;
}
