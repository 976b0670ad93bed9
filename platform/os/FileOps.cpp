#include "platform/os/FileOps.h"

#include "platform/os/File.h"
#include "platform/os/LastError.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

bool writeAll(int fd, const char* data, ssize_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, static_cast<size_t>(length));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        length -= n;
    }
    return true;
}

} // namespace

bool copyFile(const char* source, const char* target, bool failIfExists) {
    if (source == nullptr || target == nullptr || *source == '\0' || *target == '\0') {
        setLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    const std::string from = toNativePath(source);
    const std::string to = toNativePath(target);
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        setLastErrorFromErrno();
        return false;
    }
    struct stat st {};
    if (::fstat(in, &st) != 0 || S_ISDIR(st.st_mode)) {
        setLastError(S_ISDIR(st.st_mode) ? ERROR_ACCESS_DENIED : errorFromErrno(errno));
        ::close(in);
        return false;
    }
    struct stat existing {};
    if (failIfExists && ::stat(to.c_str(), &existing) == 0) {
        ::close(in);
        setLastError(ERROR_FILE_EXISTS);
        return false;
    }
    const std::string temp = to + ".qkcopy-" + std::to_string(::getpid());
    int out = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 07777);
    if (out < 0) {
        setLastErrorFromErrno();
        ::close(in);
        return false;
    }
    bool ok = true;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (!writeAll(out, buffer, n)) {
            ok = false;
            break;
        }
    }
    if (!ok)
        setLastErrorFromErrno();
    ::close(in);
    if (::close(out) != 0 && ok) {
        setLastErrorFromErrno();
        ok = false;
    }
    if (ok && failIfExists && ::link(temp.c_str(), to.c_str()) != 0) {
        setLastErrorFromErrno();
        ok = false;
    } else if (ok && !failIfExists && ::rename(temp.c_str(), to.c_str()) != 0) {
        setLastErrorFromErrno();
        ok = false;
    }
    ::unlink(temp.c_str());
    return ok;
}

bool removeEmptyFolder(const char* path) {
    if (path == nullptr || *path == '\0') {
        setLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    if (::rmdir(toNativePath(path).c_str()) != 0) {
        setLastErrorFromErrno();
        return false;
    }
    return true;
}

bool deleteFile(const char* path) {
    if (path == nullptr || *path == '\0') {
        setLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    const std::string native = toNativePath(path);
    struct stat st {};
    if (::lstat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        setLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    if (::unlink(native.c_str()) != 0) {
        setLastErrorFromErrno();
        return false;
    }
    return true;
}

bool isSameDirectory(const char* a, const char* b) {
    if (a == nullptr || b == nullptr || *a == '\0' || *b == '\0')
        return false;
    struct stat sa {};
    struct stat sb {};
    if (::stat(toNativePath(a).c_str(), &sa) != 0 || ::stat(toNativePath(b).c_str(), &sb) != 0)
        return false;
    return S_ISDIR(sa.st_mode) && S_ISDIR(sb.st_mode) && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

bool copyOwnerAndMode(const char* source, const char* target) {
    struct stat st;
    if (::stat(toNativePath(source).c_str(), &st) != 0)
        return false;
    const std::string to = toNativePath(target);
    if (::chown(to.c_str(), st.st_uid, st.st_gid) != 0 &&
        ::chown(to.c_str(), static_cast<uid_t>(-1), st.st_gid) != 0) {
        // the caller keeps the file
    }
    ::chmod(to.c_str(), st.st_mode & 07777);
    return true;
}

} // namespace os
