#pragma once
// Small file operations shared by the install driver, the backup file and the uninstall pass.
// None of them logs or shows anything.
#include "common/PStream.h"

#include <cstdint>

enum : int {
    kDefaultCopyChunk = 32768, // chunk size when the caller gives none
    kMaxCopyChunk = 33554432,  // the largest chunk (32 MiB)
};

// Copies `count` bytes from source to destination in chunks of `chunk` bytes (32768 when 0 or
// negative, at most 32 MiB): each chunk is read, then written. Stops at the first stream error,
// which it returns, or after a short read (the bytes read are still written). Both totals start
// at 0; a count of 0 or less copies nothing and allocates nothing. The caller learns of a short
// copy by comparing the totals with the count.
int copyStream(PStream& destination, PStream& source, int64_t count, uint64_t* readTotal,
               uint64_t* writtenTotal, int chunk);

// printf-style formatting into buffer (`size` bytes), always NUL-terminated: the length written,
// or -1 when the text needed `size` characters or more (the buffer then holds its first
// size - 1). A size of 0 or less writes nothing and answers 0.
int boundedFormat(char* buffer, int size, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Creates the last component of path (its parent must exist): true when it was created or
// already exists, also as a file.
bool createDirectory(const char* path);

// True when path names an existing file or directory.
bool pathExists(const char* path);

// The length of the path's root, which a chain of directories is never created for: 3 for a
// drive and its separator ("C:\"), 2 for a drive alone ("C:"), 1 for a leading separator (a
// native absolute path, "/usr"), 0 for a relative path.
int pathRootLength(const char* path);
