/*
 * Helpers that share no state and can be called in any order. The stream copy moves data through
 * one heap buffer sized to the smaller of the chunk and the count, and reports its totals even
 * when it stops early. The other helpers return a status instead of throwing.
 */
#include "installer/engine/FileUtils.h"

#include "platform/os/File.h"
#include "platform/os/ReplaceFile.h"

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

int copyStream(PStream& destination, PStream& source, int64_t count, uint64_t* readTotal,
               uint64_t* writtenTotal, int chunk) {
    uint64_t readSum = 0;
    uint64_t writtenSum = 0;
    if (readTotal)
        *readTotal = 0;
    if (writtenTotal)
        *writtenTotal = 0;
    if (count <= 0)
        return 0;
    if (chunk <= 0)
        chunk = kDefaultCopyChunk;
    if (chunk > kMaxCopyChunk)
        chunk = kMaxCopyChunk;
    // Never more than the copy needs.
    if (count < chunk)
        chunk = static_cast<int>(count);
    // Allocation failure answers -1 before anything is read, with both totals left at 0.
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[chunk]);
    if (!buffer)
        return -1;

    int result = 0;
    int64_t remaining = count;
    bool shortRead = false;
    while (remaining > 0 && !shortRead) {
        // The last pass reads only what remains: a count of 70000 with chunk 32768 reads 32768,
        // 32768, then 4464.
        int n = remaining < chunk ? static_cast<int>(remaining) : chunk;
        int got = 0;
        result = source.read(buffer.get(), n, &got);
        if (result != 0)
            break;
        if (got < 0)
            got = 0;
        readSum += static_cast<uint64_t>(got);
        // Bytes from a short read are still written, then the loop ends after this pass.
        if (got < n) {
            n = got;
            shortRead = true;
        }
        int put = 0;
        result = n > 0 ? destination.write(buffer.get(), n, &put) : 0;
        if (result != 0)
            break;
        if (put < 0)
            put = 0;
        writtenSum += static_cast<uint64_t>(put);
        // Progress counts written bytes, not read ones.
        remaining -= put;
        if (put < n)
            break; // a write that came short without an error cannot make progress
    }
    if (readTotal)
        *readTotal = readSum;
    if (writtenTotal)
        *writtenTotal = writtenSum;
    return result;
}

int boundedFormat(char* buffer, int size, const char* format, ...) {
    if (size <= 0 || buffer == nullptr)
        return 0;
    va_list args;
    va_start(args, format);
    int n = std::vsnprintf(buffer, static_cast<size_t>(size), format, args);
    va_end(args);
    buffer[size - 1] = '\0';
    // A result equal to size means truncation: with size 8, "abcdefgh" gives 8, so -1, and the
    // buffer keeps "abcdefg".
    if (n < 0 || n >= size)
        return -1;
    return n;
}

bool createDirectory(const char* path) {
    if (path == nullptr || *path == '\0')
        return false;
    // An existing folder is no error; a link that another user planted on the way is one.
    return os::makeFolderChecked(path, nullptr);
}

bool pathExists(const char* path) {
    if (path == nullptr || *path == '\0')
        return false;
    std::error_code ec;
    // With the error_code overload, an unreadable path answers false instead of throwing.
    return std::filesystem::exists(os::toNativePath(path), ec);
}

int pathRootLength(const char* path) {
    if (path == nullptr)
        return 0;
    auto separator = [](char c) { return c == '/' || c == '\\'; };
    const bool letter = (path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z');
    // Reading path[2] stays inside the string, since path[1] is ':' and not the terminator.
    if (letter && path[1] == ':')
        return separator(path[2]) ? 3 : 2;
    return separator(path[0]) ? 1 : 0;
}
