/*
 * Whole-file copy, delete and folder comparison on paths that may use '\'. copyFile opens the
 * source once and checks its type through that descriptor. It then streams the bytes into a
 * StagedFile beside the target and commits it, either refusing or replacing an existing target.
 * Failures are turned into the thread's last error.
 */
#include "platform/os/FileOps.h"

#include "platform/os/File.h"
#include "platform/os/LastError.h"
#include "platform/os/StagedFile.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

bool copyFile(const char* source, const char* target, bool failIfExists) {
    // A null or empty name on either side is reported as ERROR_FILE_NOT_FOUND.
    if (source == nullptr || target == nullptr || *source == '\0' || *target == '\0') {
        setLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    // O_NONBLOCK keeps a FIFO from holding the open. Its type is checked through the same
    // descriptor that is later copied.
    const int in = ::open(toNativePath(source).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        setLastErrorFromErrno();
        return false;
    }
    const Facts facts = factsOf(in);
    if (!facts.isRegular) {
        // A folder gives ERROR_ACCESS_DENIED. Any other non-regular file gives the code for
        // EINVAL.
        setLastError(facts.isFolder ? ERROR_ACCESS_DENIED : errorFromErrno(EINVAL));
        ::close(in);
        return false;
    }
    StagedFile copy;
    // The steps short-circuit in order: stage, copy, commit. errno is read right after the failing
    // step, and the source's permission bits go to the commit.
    bool ok = copy.begin(target) && copy.copyFromDescriptor(in) &&
              (failIfExists ? copy.commitNew(facts.mode) : copy.commitOver(facts.mode));
    if (!ok)
        setLastError(errno == EEXIST ? ERROR_FILE_EXISTS : errorFromErrno(errno));
    ::close(in);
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
    // lstat does not follow links, so a link to a folder is removed as a link. If lstat fails,
    // unlink runs anyway and reports the error.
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
    // stat follows links, so a link to a folder and the folder itself compare equal.
    return S_ISDIR(sa.st_mode) && S_ISDIR(sb.st_mode) && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace os
