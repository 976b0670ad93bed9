/*
 * Folder holds a directory descriptor and resolves each name against it with the *at calls, so
 * later operations act inside the folder that was opened rather than on a path walked again. Facts
 * are built from a stat result. Staging names combine the process id with a counter, and
 * createStagingFile retries them on collisions. Most methods answer false or -1 and leave errno
 * set instead of a last error. Each Folder closes its own descriptor; duplicate gives an
 * independent one.
 */
#include "platform/os/Folder.h"

#include "platform/os/File.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

Facts factsOfStat(const struct stat& st) {
    Facts facts;
    facts.exists = true;
    facts.isRegular = S_ISREG(st.st_mode);
    facts.isFolder = S_ISDIR(st.st_mode);
    facts.isLink = S_ISLNK(st.st_mode);
    // Only the permission bits and the setuid, setgid and sticky bits are kept; the type bits are
    // dropped.
    facts.mode = st.st_mode & 07777;
    facts.owner = st.st_uid;
    facts.group = st.st_gid;
    facts.size = st.st_size;
    facts.links = st.st_nlink;
    facts.device = st.st_dev;
    facts.inode = st.st_ino;
    return facts;
}

namespace {

bool plainName(const std::string& name) {
    // A plain name is one component: not empty, not "." or "..", and without '/'.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

} // namespace

bool Facts::ownedByMe() const {
    // Ownership is compared with the effective user.
    return exists && owner == ::geteuid();
}

Facts factsOf(int fd) {
    struct stat st;
    // A negative descriptor or a failed fstat gives a default Facts.
    if (fd < 0 || ::fstat(fd, &st) != 0)
        return Facts{};
    return factsOfStat(st);
}

uid_t myUser() {
    return ::geteuid();
}

gid_t myGroup() {
    return ::getegid();
}

mode_t newFileMode(bool executable) {
    // umask can only be read by setting it, so the old mask is put back right away. With mask 022,
    // the result is 0644, or 0755 when executable.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return (executable ? 0777 : 0666) & ~mask;
}

Folder::~Folder() {
    close();
}

Folder::Folder(Folder&& other) noexcept : fd_(other.fd_) {
    other.fd_ = -1;
}

Folder& Folder::operator=(Folder&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void Folder::close() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
}

bool Folder::open(const std::string& path, bool followLast) {
    close();
    std::string native = toNativePath(path.c_str());
    if (native.empty()) {
        errno = ENOENT;
        return false;
    }
    // Without followLast, O_NOFOLLOW makes a link as the last component fail.
    const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLast ? 0 : O_NOFOLLOW);
    do {
        fd_ = ::open(native.c_str(), flags);
    } while (fd_ < 0 && errno == EINTR);
    return fd_ >= 0;
}

bool Folder::openParentOf(const std::string& path, std::string& leaf, const Folder* base) {
    close();
    std::string native = toNativePath(path.c_str());
    // Trailing slashes are dropped so that "a/b/" gives leaf "b" in folder "a". A lone "/" is kept
    // and then fails as EINVAL, because its leaf is empty.
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    const size_t slash = native.find_last_of('/');
    leaf = slash == std::string::npos ? native : native.substr(slash + 1);
    if (!plainName(leaf)) {
        errno = EINVAL;
        return false;
    }
    const std::string folder = slash == std::string::npos ? std::string(".")
                               : slash == 0               ? "/"
                                                          : native.substr(0, slash);
    // An absolute folder, or no base, is opened by path. A relative one is opened under base, and
    // links on its way are followed.
    if (base == nullptr || folder[0] == '/')
        return open(folder, true);
    if (!base->isOpen()) {
        errno = EBADF;
        return false;
    }
    do {
        fd_ = ::openat(base->fd_, folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    return fd_ >= 0;
}

bool Folder::openIn(const Folder& parent, const std::string& name) {
    close();
    if (!parent.isOpen()) {
        errno = EBADF;
        return false;
    }
    do {
        // O_NOFOLLOW together with O_DIRECTORY opens only a real subfolder, never a link.
        fd_ = ::openat(parent.fd_, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    } while (fd_ < 0 && errno == EINTR);
    return fd_ >= 0;
}

Folder Folder::duplicate() const {
    Folder copy;
    if (fd_ >= 0)
        copy.fd_ = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
    return copy;
}

Facts Folder::factsAt(const std::string& name) const {
    struct stat st;
    // AT_SYMLINK_NOFOLLOW reports a link itself, not its target.
    if (fd_ < 0 || ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return Facts{};
    return factsOfStat(st);
}

int Folder::openFile(const std::string& name, int flags, mode_t mode) const {
    if (fd_ < 0) {
        errno = EBADF;
        return -1;
    }
    int fd;
    do {
        // O_NOFOLLOW and O_CLOEXEC are added to every flag set, so a link at the name always
        // fails.
        fd = ::openat(fd_, name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

int Folder::createFile(const std::string& name, mode_t mode) const {
    return openFile(name, O_WRONLY | O_CREAT | O_EXCL, mode);
}

std::string stagingName(const char* tag) {
    static std::atomic<unsigned> counter{0};
    char leaf[64];
    // For tag "x" and pid 42 the first call gives ".x42-1~". The atomic counter keeps the names
    // distinct across threads of the process.
    std::snprintf(leaf, sizeof leaf, ".%s%ld-%u~", tag, static_cast<long>(::getpid()),
                  counter.fetch_add(1) + 1);
    return leaf;
}

int Folder::createStagingFile(const char* tag, std::string* name, mode_t mode) const {
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string leaf = stagingName(tag);
        const int fd = createFile(leaf, mode);
        if (fd >= 0) {
            if (name)
                *name = leaf;
            return fd;
        }
        // Only a collision is retried, up to 100 times. Any other error ends the loop at once.
        if (errno != EEXIST)
            return -1;
    }
    errno = EEXIST;
    return -1;
}

bool Folder::readFile(const std::string& name, std::string& bytes, size_t limit,
                      Facts* facts) const {
    // Not blocking: a pipe planted at the name must not hold the reader.
    const int fd = openFile(name, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    const Facts seen = factsOf(fd);
    if (facts)
        *facts = seen;
    if (!seen.isRegular) {
        ::close(fd);
        errno = seen.isFolder ? EISDIR : EINVAL;
        return false;
    }
    // The size is checked before reading. The loop checks again because the file may grow while it
    // is being read.
    if (seen.size < 0 || static_cast<uint64_t>(seen.size) > limit) {
        ::close(fd);
        errno = EFBIG;
        return false;
    }
    bytes.clear();
    char buffer[65536];
    for (;;) {
        const long n = readSome(fd, buffer, sizeof buffer);
        if (n < 0) {
            // close may change errno, so the read's errno is saved and put back.
            const int saved = errno;
            ::close(fd);
            errno = saved;
            return false;
        }
        if (n == 0)
            break;
        if (bytes.size() + static_cast<size_t>(n) > limit) {
            ::close(fd);
            errno = EFBIG;
            return false;
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

bool Folder::mayWrite(const std::string& name) const {
    // AT_EACCESS tests with the effective IDs. AT_SYMLINK_NOFOLLOW tests a link itself.
    return ::faccessat(fd_, name.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0;
}

bool Folder::makeFolder(const std::string& name, mode_t mode) const {
    return ::mkdirat(fd_, name.c_str(), mode) == 0;
}

bool Folder::rename(const std::string& name, const Folder& to, const std::string& toName) const {
    // renameat replaces an existing entry at the target name.
    return ::renameat(fd_, name.c_str(), to.fd_, toName.c_str()) == 0;
}

bool Folder::renameNoReplace(const std::string& name, const Folder& to,
                             const std::string& toName) const {
#ifdef RENAME_NOREPLACE
    if (::renameat2(fd_, name.c_str(), to.fd_, toName.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL and ENOSYS mean the no-replace rename is not available, so the link fallback is used.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    // A hard link claims the name exclusively as well.
    if (!link(name, to, toName))
        return false;
    ::unlinkat(fd_, name.c_str(), 0);
    return true;
}

bool Folder::link(const std::string& name, const Folder& to, const std::string& toName) const {
    return ::linkat(fd_, name.c_str(), to.fd_, toName.c_str(), 0) == 0;
}

bool Folder::linkOpenFile(int fd, const std::string& name) const {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
    // Linking the /proc/self/fd entry with AT_SYMLINK_FOLLOW gives a name to the file the
    // descriptor refers to.
    return ::linkat(AT_FDCWD, self, fd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool Folder::makeSymbolicLink(const std::string& text, const std::string& name) const {
    return ::symlinkat(text.c_str(), fd_, name.c_str()) == 0;
}

bool Folder::readSymbolicLink(const std::string& name, std::string& text) const {
    std::string buffer(4096, '\0');
    for (;;) {
        const ssize_t n = ::readlinkat(fd_, name.c_str(), buffer.data(), buffer.size());
        if (n < 0)
            return false;
        // readlink does not terminate the text, so a result that fills the buffer may be cut off.
        // The buffer doubles from 4096 up to 65536, then the call fails with ENAMETOOLONG.
        if (static_cast<size_t>(n) < buffer.size()) {
            text.assign(buffer.data(), static_cast<size_t>(n));
            return true;
        }
        if (buffer.size() >= (1u << 16)) {
            errno = ENAMETOOLONG;
            return false;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool Folder::removeFile(const std::string& name) const {
    return ::unlinkat(fd_, name.c_str(), 0) == 0;
}

bool Folder::removeFolder(const std::string& name) const {
    return ::unlinkat(fd_, name.c_str(), AT_REMOVEDIR) == 0;
}

bool Folder::tryLock(bool exclusive) const {
    for (;;) {
        // LOCK_NB never waits: a lock held elsewhere gives false at once. Only an interrupted call
        // is retried.
        if (::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0)
            return true;
        if (errno != EINTR)
            return false;
    }
}

bool Folder::sync() const {
    // fsync on a folder descriptor commits its entry changes, such as names created or renamed in
    // it.
    return fd_ >= 0 && ::fsync(fd_) == 0;
}

} // namespace os
