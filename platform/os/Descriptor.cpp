/*
 * Thin wrappers over POSIX descriptor calls. Each one retries calls interrupted by a signal and
 * turns short transfers into loops. The descriptors they return are raw: the caller owns each one
 * and closes it with closeDescriptor. Failures leave errno as the system set it, except for the
 * two end-of-transfer cases, which are given their own errno.
 */
#include "platform/os/Descriptor.h"

#include "platform/os/File.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace os {

int createPrivateNewFile(const char* path) {
    int fd;
    do {
        // O_EXCL together with O_NOFOLLOW makes any existing entry fail, a link included, so only
        // a newly made file is opened.
        fd = ::open(toNativePath(path).c_str(),
                    O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int openForReading(const char* path) {
    int fd;
    do {
        // O_NONBLOCK keeps the open from waiting for a writer when a FIFO sits at the name.
        fd = ::open(toNativePath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool writeAll(int fd, const void* data, size_t length) {
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t done = ::write(fd, bytes, length);
        if (done < 0 && errno == EINTR)
            continue;
        // A write of zero bytes for a non-empty buffer would loop forever, so it is reported as
        // ENOSPC.
        if (done <= 0) {
            if (done == 0)
                errno = ENOSPC;
            return false;
        }
        bytes += done;
        length -= static_cast<size_t>(done);
    }
    return true;
}

long readSome(int fd, void* buffer, size_t length) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, length);
        if (n < 0 && errno == EINTR)
            continue;
        return static_cast<long>(n);
    }
}

bool readAllAt(int fd, void* buffer, size_t length, int64_t offset) {
    char* bytes = static_cast<char*>(buffer);
    size_t done = 0;
    while (done < length) {
        // pread leaves the file position alone. Each retry asks for the rest at offset + done.
        const ssize_t n = ::pread(fd, bytes + done, length - done,
                                  static_cast<off_t>(offset) + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // An early end of file gets EIO, so the caller sees a set errno.
            if (n == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool cutAt(int fd, int64_t size) {
    // ftruncate does not move the position, so lseek puts it at the new end. If the cut fails, the
    // position is left unchanged.
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0 &&
           ::lseek(fd, static_cast<off_t>(size), SEEK_SET) >= 0;
}

int64_t positionOf(int fd) {
    return static_cast<int64_t>(::lseek(fd, 0, SEEK_CUR));
}

bool syncDescriptor(int fd, bool dataOnly) {
    return fd >= 0 && (dataOnly ? ::fdatasync(fd) : ::fsync(fd)) == 0;
}

int duplicateDescriptor(int fd) {
    return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

size_t openFileLimit() {
    struct rlimit limit {};
    // An unlimited limit is answered as 0, the same as a limit that cannot be read.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 0;
    return static_cast<size_t>(limit.rlim_cur);
}

bool closeDescriptor(int fd) {
    // A negative descriptor counts as already closed.
    return fd < 0 || ::close(fd) == 0;
}

} // namespace os
