/*
 * Implements File over a POSIX descriptor with Windows-style error codes. open turns the access
 * flags and the disposition into open(2) flags and records the access. read, write and truncate
 * check that recorded access before any system call. Every failure goes through setLastError, and
 * setLastErrorForPath reports a missing parent folder as ERROR_PATH_NOT_FOUND. findFirstFileSize
 * expands a wildcard in the last path component and takes the size of the first match in byte
 * order.
 */
#include "platform/os/File.h"

#include "platform/os/LastError.h"
#include "platform/os/NamedFiles.h"

#include <cerrno>
#include <climits>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace os {

std::string toNativePath(const char* path) {
    // A null path gives an empty string. Every '\' is replaced: a\b/c becomes a/b/c.
    std::string native = path ? path : "";
    std::replace(native.begin(), native.end(), '\\', '/');
    return native;
}

namespace {

bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Examples: "a" gives ".", "/a" gives "/", and "x/y/z" gives "x/y".
std::string parentOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    if (slash == 0)
        return "/";
    return path.substr(0, slash);
}

// ENOENT says "file not found" only when the folder that should hold it exists.
uint32_t setLastErrorForPath(int errnoValue, const std::string& path) {
    uint32_t code = errorFromErrno(errnoValue);
    // An empty path, or a parent that is not an existing folder, is reported as
    // ERROR_PATH_NOT_FOUND instead of the plain ENOENT code.
    if (errnoValue == ENOENT && (path.empty() || !isDirectory(parentOf(path))))
        code = ERROR_PATH_NOT_FOUND;
    setLastError(code);
    return code;
}

// The checks a read or a write makes before it moves any byte: an open handle, opened with the
// access the transfer needs, and a buffer wherever there are bytes to move.
bool transferAllowed(int fd, uint32_t access, uint32_t needed, const void* buffer,
                     uint32_t length) {
    // The checks run in order: handle, then access, then buffer. A null buffer is accepted when
    // length is 0.
    if (fd < 0) {
        setLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (!(access & needed)) {
        setLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (length > 0 && !buffer) {
        setLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return true;
}

} // namespace

File::~File() {
    if (fd_ >= 0)
        ::close(fd_);
}

File::File(File&& other) noexcept : fd_(other.fd_), access_(other.access_) {
    // The source is left closed, so its destructor does not close the descriptor that now belongs
    // here.
    other.fd_ = -1;
    other.access_ = 0;
}

File& File::operator=(File&& other) noexcept {
    // Without the self-check, closing fd_ first would close the descriptor about to be kept.
    if (this != &other) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = other.fd_;
        access_ = other.access_;
        other.fd_ = -1;
        other.access_ = 0;
    }
    return *this;
}

bool File::open(const char* path, uint32_t access, uint32_t /*shareMode*/,
                Disposition disposition) {
    if (fd_ >= 0)
        close();
    if (!path) {
        setLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const bool canRead = (access & GENERIC_READ) != 0;
    const bool canWrite = (access & GENERIC_WRITE) != 0;
    int flags = O_CLOEXEC;
    // Access with neither flag opens O_RDONLY. Read and write still check access_, so such a File
    // can only seek, size and flush.
    flags |= canWrite ? (canRead ? O_RDWR : O_WRONLY) : O_RDONLY;
    switch (disposition) {
    case CREATE_NEW:
        flags |= O_CREAT | O_EXCL;
        break;
    case CREATE_ALWAYS:
        flags |= O_CREAT | O_TRUNC;
        break;
    case OPEN_EXISTING:
        break;
    case OPEN_ALWAYS:
        flags |= O_CREAT;
        break;
    case TRUNCATE_EXISTING:
        // O_TRUNC with O_RDONLY is unspecified in POSIX, so a truncate without write access is
        // refused before open.
        if (!canWrite) {
            setLastError(ERROR_ACCESS_DENIED);
            return false;
        }
        flags |= O_TRUNC;
        break;
    default:
        setLastError(ERROR_INVALID_PARAMETER);
        return false;
    }

    const std::string native = toNativePath(path);
    int fd;
    do {
        // The 0666 mode is reduced by the process umask and only matters when the file is created.
        fd = ::open(native.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        // Only CREATE_NEW uses O_EXCL, so EEXIST is mapped to ERROR_FILE_EXISTS only for it.
        if (errno == EEXIST && disposition == CREATE_NEW)
            setLastError(ERROR_FILE_EXISTS);
        else
            setLastErrorForPath(errno, native);
        return false;
    }
    struct stat st;
    // A folder opens read-only without error on POSIX, so it is refused after the open and its
    // descriptor is closed.
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(fd);
        setLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    fd_ = fd;
    access_ = access;
    return true;
}

bool File::openDuplicate(int fd, uint32_t access) {
    // The current file is closed first, so a failed duplicate leaves this File closed. The access
    // is recorded as given and is not compared with how fd was opened.
    close();
    fd_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (fd_ < 0) {
        setLastErrorFromErrno();
        return false;
    }
    access_ = access;
    return true;
}

bool File::close() {
    if (fd_ < 0) {
        setLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    int result = ::close(fd_);
    // errno is saved before anything else can change it.
    int savedErrno = errno;
    fd_ = -1;
    access_ = 0;
    // After EINTR the descriptor is gone all the same.
    if (result != 0 && savedErrno != EINTR) {
        setLastError(errorFromErrno(savedErrno));
        return false;
    }
    return true;
}

bool File::read(void* buffer, uint32_t length, uint32_t* done) {
    uint32_t total = 0;
    if (done)
        *done = 0;
    if (!transferAllowed(fd_, access_, GENERIC_READ, buffer, length))
        return false;
    char* out = static_cast<char*>(buffer);
    while (total < length) {
        // The chunk is capped at SSIZE_MAX, where that is smaller than a uint32_t length, so
        // read's result stays representable.
        size_t chunk = std::min<size_t>(length - total, SSIZE_MAX);
        ssize_t n = ::read(fd_, out + total, chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            setLastErrorFromErrno();
            // On failure, *done still holds the bytes already read.
            if (done)
                *done = total;
            return false;
        }
        // The loop stops only when the request is filled or the end is reached. With 30 bytes left
        // and length 100, *done is 30 and the call succeeds.
        if (n == 0)
            break;
        total += static_cast<uint32_t>(n);
    }
    if (done)
        *done = total;
    return true;
}

bool File::write(const void* buffer, uint32_t length, uint32_t* done) {
    uint32_t total = 0;
    if (done)
        *done = 0;
    if (!transferAllowed(fd_, access_, GENERIC_WRITE, buffer, length))
        return false;
    const char* in = static_cast<const char*>(buffer);
    bool ok = true;
    while (total < length) {
        size_t chunk = std::min<size_t>(length - total, SSIZE_MAX);
        ssize_t n = ::write(fd_, in + total, chunk);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            setLastErrorFromErrno();
            ok = false;
            break;
        }
        // A write that moves nothing is treated as a full disk. *done gets the partial count on
        // every exit path.
        if (n == 0) {
            setLastError(ERROR_DISK_FULL);
            ok = false;
            break;
        }
        total += static_cast<uint32_t>(n);
    }
    if (done)
        *done = total;
    return ok;
}

bool File::seek(int64_t offset, SeekOrigin origin, int64_t* newPosition) {
    if (fd_ < 0) {
        setLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    int64_t base;
    switch (origin) {
    case FILE_BEGIN:
        base = 0;
        break;
    case FILE_CURRENT:
        base = tell();
        break;
    case FILE_END:
        base = size();
        break;
    default:
        setLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // tell() or size() has already set the last error.
    if (base < 0)
        return false;
    // For a positive offset the first test rules out overflow before the sum is formed. For a
    // negative offset base is ≥ 0, so the sum cannot overflow. With size 10, FILE_END and offset
    // -11 the sum is -1, giving ERROR_NEGATIVE_SEEK.
    if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0) {
        setLastError(ERROR_NEGATIVE_SEEK);
        return false;
    }
    off_t target = ::lseek(fd_, static_cast<off_t>(base + offset), SEEK_SET);
    if (target < 0) {
        setLastErrorFromErrno();
        return false;
    }
    if (newPosition)
        *newPosition = target;
    return true;
}

int64_t File::tell() const {
    if (fd_ < 0) {
        setLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    off_t position = ::lseek(fd_, 0, SEEK_CUR);
    if (position < 0) {
        setLastErrorFromErrno();
        return -1;
    }
    return position;
}

bool File::isPrivate(std::string* why) const {
    if (fd_ < 0) {
        if (why)
            *why = "it is not open";
        return false;
    }
    return isPrivateObject(fd_, why);
}

int64_t File::size() const {
    if (fd_ < 0) {
        setLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    struct stat st;
    if (::fstat(fd_, &st) != 0) {
        setLastErrorFromErrno();
        return -1;
    }
    return st.st_size;
}

bool File::truncate() {
    if (fd_ < 0) {
        setLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    if (!(access_ & GENERIC_WRITE)) {
        setLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // The file is cut or extended to the current position. ftruncate does not move the position.
    int64_t position = tell();
    if (position < 0)
        return false;
    int result;
    do {
        result = ::ftruncate(fd_, static_cast<off_t>(position));
    } while (result != 0 && errno == EINTR);
    if (result != 0) {
        setLastErrorFromErrno();
        return false;
    }
    return true;
}

bool File::flush() {
    if (fd_ < 0) {
        setLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // fsync pushes both the data and the metadata.
    if (::fsync(fd_) != 0) {
        setLastErrorFromErrno();
        return false;
    }
    return true;
}

bool findFirstFileSize(const char* pattern, int64_t* size) {
    // Only the last component is matched. For "logs\*.txt" the leaf is "*.txt" and the folder
    // "logs" is used as written.
    const std::string native = toNativePath(pattern);
    const size_t slash = native.find_last_of('/');
    const std::string leaf = slash == std::string::npos ? native : native.substr(slash + 1);
    std::string match = native;

    if (leaf.find_first_of("*?") != std::string::npos) {
        const std::string folder = slash == std::string::npos ? "." : parentOf(native);
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) {
            // A missing folder is passed on as ENOTDIR, not ENOENT, so the parent check in
            // setLastErrorForPath does not apply and the code comes from errorFromErrno(ENOTDIR).
            setLastErrorForPath(errno == ENOENT ? ENOTDIR : errno, folder);
            return false;
        }
        std::vector<std::string> names;
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            // fnmatch with no flags lets '*' match names that start with a dot, so "." and ".."
            // are dropped here.
            if (name != "." && name != ".." && ::fnmatch(leaf.c_str(), name.c_str(), 0) == 0)
                names.push_back(name);
        }
        ::closedir(dir);
        if (names.empty()) {
            setLastError(ERROR_FILE_NOT_FOUND);
            return false;
        }
        // Directory order is arbitrary here; the first name in byte order is the stable choice.
        const std::string& first = *std::min_element(names.begin(), names.end());
        // The folder prefix is kept as written, followed by the chosen name.
        match = slash == std::string::npos ? first : native.substr(0, slash + 1) + first;
    }

    struct stat st;
    // An empty pattern fails as ENOENT without a stat call. stat follows links, so a link reports
    // its target's size.
    if (native.empty() || ::stat(match.c_str(), &st) != 0) {
        setLastErrorForPath(native.empty() ? ENOENT : errno, match);
        return false;
    }
    if (size)
        *size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
    return true;
}

} // namespace os
