#include "platform/os/ReplaceFile.h"

#include "platform/os/LastError.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

std::atomic<unsigned> tempCounter{0};

bool writeAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

// The file a replace must write: the path itself, or the target of the link it is.
bool replacedFile(const std::string& path, std::string& target) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        target = path;
        return true;
    }
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr)
        return false;
    target = resolved;
    return true;
}

bool replaceAt(const std::string& target, const std::string& bytes, const char* tempTag);

} // namespace

bool replaceFileContents(const std::string& path, const std::string& bytes, const char* tempTag) {
    std::string target;
    if (!replacedFile(path, target)) {
        setLastErrorFromErrno();
        return false;
    }
    return replaceAt(target, bytes, tempTag);
}

bool replaceFileAtName(const std::string& path, const std::string& bytes, const char* tempTag) {
    return replaceAt(path, bytes, tempTag);
}

namespace {

bool replaceAt(const std::string& target, const std::string& bytes, const char* tempTag) {
    struct stat old {};
    const bool exists = ::lstat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode);

    std::string temp;
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        temp = target + tempTag + std::to_string(::getpid()) + "-" +
               std::to_string(tempCounter.fetch_add(1) + static_cast<unsigned>(attempt));
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        setLastErrorFromErrno();
        return false;
    }
    bool ok = writeAll(fd, bytes);
    if (ok && exists) {
        // The owner is kept where the system lets us; the mode always.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0 && errno != EPERM)
            ok = false;
        ok = ok && ::fchmod(fd, old.st_mode & 07777) == 0;
    }
    ok = ok && ::fsync(fd) == 0;
    const int savedErrno = errno;
    ok = ::close(fd) == 0 && ok;
    if (ok && ::rename(temp.c_str(), target.c_str()) != 0)
        ok = false;
    if (!ok) {
        if (errno == 0)
            errno = savedErrno;
        setLastErrorFromErrno();
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

} // namespace

} // namespace os
