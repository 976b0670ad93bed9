#pragma once
// Files with the semantics the system's streams were written against: access and share flags,
// the three open dispositions, reads and writes that report the bytes done, 64-bit seeks that may
// go past the end, truncation at the current position. Paths may use '\' as the separator; it is
// turned into '/' at the system call. Share modes are accepted and ignored. Every failing call
// answers false (or -1) and sets the thread's last error (platform/os/LastError.h).
#include <cstdint>
#include <string>

namespace os {

// Desired access.
enum : uint32_t {
    GENERIC_READ = 0x80000000u,
    GENERIC_WRITE = 0x40000000u,
};

// Share modes (accepted, ignored).
enum : uint32_t {
    FILE_SHARE_READ = 0x1u,
    FILE_SHARE_WRITE = 0x2u,
    FILE_SHARE_DELETE = 0x4u,
};

// Open dispositions.
enum Disposition : int {
    CREATE_NEW = 1,        // create; ERROR_FILE_EXISTS when it exists
    CREATE_ALWAYS = 2,     // create, or empty an existing file
    OPEN_EXISTING = 3,     // open; ERROR_FILE_NOT_FOUND when missing
    OPEN_ALWAYS = 4,       // open, or create when missing
    TRUNCATE_EXISTING = 5, // open and empty; fails when missing
};

enum SeekOrigin : int {
    FILE_BEGIN = 0,
    FILE_CURRENT = 1,
    FILE_END = 2,
};

// The system's path text with '\' turned into '/'.
std::string toNativePath(const char* path);

class File {
public:
    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept;
    File& operator=(File&& other) noexcept;

    // Opens or creates the file; an open File is closed first. A folder cannot be opened
    // (ERROR_ACCESS_DENIED).
    bool open(const char* path, uint32_t access, uint32_t shareMode, Disposition disposition);
    // Opens a second descriptor of a file already open elsewhere (a staged file, say), with the
    // access given; closing it leaves the other open.
    bool openDuplicate(int fd, uint32_t access);
    // False with ERROR_INVALID_HANDLE when nothing is open; the File is closed afterwards either
    // way.
    bool close();
    bool isOpen() const { return fd_ >= 0; }

    // Reads up to length bytes; fewer (or 0) at the end of the file is success. *done always
    // receives the bytes transferred (done may be null).
    bool read(void* buffer, uint32_t length, uint32_t* done);
    // Writes all length bytes, looping over partial writes; *done receives the bytes written.
    bool write(const void* buffer, uint32_t length, uint32_t* done);
    // Moves the position; it may go past the end, not before the start (ERROR_NEGATIVE_SEEK).
    bool seek(int64_t offset, SeekOrigin origin, int64_t* newPosition = nullptr);
    // The current position, -1 on failure.
    int64_t tell() const;
    // The file's size, -1 on failure.
    int64_t size() const;
    // Whether the very file open here is a regular file of this user's that neither its group
    // nor others can write (os::isPrivateObject); otherwise false with the reason in *why.
    bool isPrivate(std::string* why) const;
    // Makes the current position the end of the file (shortening or extending it).
    bool truncate();
    // Writes the system's buffers for the file to the disk.
    bool flush();

private:
    int fd_ = -1;
    uint32_t access_ = 0;
};

// Size of the first entry matching the pattern (the last path component may hold '*' and '?');
// false with ERROR_FILE_NOT_FOUND when nothing matches.
bool findFirstFileSize(const char* pattern, int64_t* size);

} // namespace os
