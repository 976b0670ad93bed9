#pragma once
// Input and output on an open descriptor, for the callers that hold a file open themselves
// (an action log written line by line, a backup file read in pieces). Failing calls answer false
// (or -1) and leave errno as the system set it.
#include <cstddef>
#include <cstdint>
#include <string>

namespace os {

// Creates a new file at a free name for this user alone (mode 0600), open for writing; a link
// or anything else at the name fails (EEXIST). The descriptor, or -1.
int createPrivateNewFile(const char* path);
// Opens a regular file for reading, never through a link at its name and never waiting on a
// pipe there. The descriptor, or -1.
int openForReading(const char* path);

// Writes the whole buffer to the descriptor, going on after short writes; false (errno set) when
// it cannot. A write of no bytes at all is reported as ENOSPC.
bool writeAll(int fd, const void* data, size_t length);
// Reads up to `length` bytes, retrying interrupted reads: the bytes read, 0 at the end, -1 on
// failure.
long readSome(int fd, void* buffer, size_t length);
// Reads exactly `length` bytes at `offset`; false on a failure or an early end.
bool readAllAt(int fd, void* buffer, size_t length, int64_t offset);
// Makes the file end at `size` and puts the position there.
bool cutAt(int fd, int64_t size);
// The position, -1 on failure.
int64_t positionOf(int fd);
// Sends the file's written data to the device: with `dataOnly`, its bytes and size only.
bool syncDescriptor(int fd, bool dataOnly);
// A second descriptor of the same open file, or -1.
int duplicateDescriptor(int fd);
// How many descriptors this process may hold open; 0 when there is no limit or it is not known.
size_t openFileLimit();
// Closes a descriptor (ignoring a negative one); false when the close reports a failure.
bool closeDescriptor(int fd);

} // namespace os
