/*
 * Writes files so that a name holds either the old content or the whole new one, and offers small
 * helpers for file facts, syncing and cleanup. A StagedFile opens one descriptor in begin or
 * beginInPlace. begin makes an unnamed O_TMPFILE file when /proc/self/fd is usable, otherwise an
 * exclusively created ".kit<pid>-<n>~" name beside the target. write and copyFrom append to that
 * descriptor. One commit then runs finish (owner, mode, fsync), links or renames the file onto the
 * target and syncs the folder. staging_ (empty while the file is unnamed), fd_, inPlace_ and
 * deferred_ carry the state between these calls, and discard resets it.
 */
#include "installer/engine/StagedFile.h"

#include "common/PStream.h"
#include "platform/os/File.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Everything before the last '/': "a/b/c" gives "a/b", "/c" gives "/", and a bare "c" gives ".".
std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A rename or link reaches the device only when the folder's entry does, so the folder itself is
// opened and fsynced.
bool syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool procFdUsable() {
    // Tested once per process. linkUnder names an O_TMPFILE file through /proc/self/fd, so begin
    // only uses O_TMPFILE when that folder is searchable.
    static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
    return usable;
}

// Renames without replacing: false with EEXIST when the new name is taken.
bool renameNoReplace(const char* from, const char* to) {
#ifdef RENAME_NOREPLACE
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return true;
    // EINVAL or ENOSYS mean renameat2 or its flag is not supported here, so the link fallback
    // runs; any other error, EEXIST included, is the answer.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
#endif
    // A hard link claims the name exclusively as well.
    if (::link(from, to) != 0)
        return false;
    ::unlink(from);
    // The unlink of the old name is not checked, because the content already sits under `to`.
    return true;
}

} // namespace

FileFacts fileFacts(const char* path) {
    FileFacts facts;
    if (path == nullptr || *path == '\0')
        return facts;
    struct stat st;
    // lstat reports a link at the name as a link with its own facts; any failure leaves every
    // field at its default, with exists false.
    if (::lstat(os::toNativePath(path).c_str(), &st) != 0)
        return facts;
    facts.exists = true;
    facts.isRegular = S_ISREG(st.st_mode);
    facts.isLink = S_ISLNK(st.st_mode);
    // 07777 keeps the permission, set-id and sticky bits and drops the file-type bits.
    facts.mode = st.st_mode & 07777;
    facts.owner = st.st_uid;
    facts.group = st.st_gid;
    facts.size = st.st_size;
    facts.links = st.st_nlink;
    return facts;
}

bool replaceWithSymbolicLink(const char* target, const std::string& linkText, uid_t owner,
                             gid_t group, std::string* why) {
    const std::string native = os::toNativePath(target);
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tag[64];
        // symlink cannot replace an existing name, so the link is made under a unique sibling name
        // and then renamed over the target. EEXIST on that sibling moves on to the next counter
        // value, for up to 100 tries.
        std::snprintf(tag, sizeof tag, ".kit%ld-%u~", static_cast<long>(::getpid()), ++counter);
        const std::string name = native + tag;
        if (::symlink(linkText.c_str(), name.c_str()) != 0) {
            if (errno == EEXIST)
                continue;
            break;
        }
        // Only root may give a link away; anyone else makes it their own anyway.
        if ((owner != ::geteuid() || group != ::getegid()) && ::geteuid() == 0 &&
            ::lchown(name.c_str(), owner, group) != 0) {
            // errno is saved across the cleanup unlink so that the final message names the lchown
            // failure.
            const int saved = errno;
            ::unlink(name.c_str());
            errno = saved;
            break;
        }
        if (::rename(name.c_str(), native.c_str()) != 0) {
            const int saved = errno;
            ::unlink(name.c_str());
            errno = saved;
            break;
        }
        // The folder is synced so the new entry reaches the device; its result does not change the
        // answer.
        syncFolder(folderOf(native));
        return true;
    }
    // Every failing path breaks out with errno still set by the call that failed.
    if (why)
        *why = std::string("cannot put the link in place: ") + std::strerror(errno);
    return false;
}

mode_t newFileMode(bool executable) {
    // The umask can only be read by setting it, so it is restored at once. For example, mask 022
    // gives 0644, or 0755 when executable.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return (executable ? 0777 : 0666) & ~mask;
}

bool isPrivateFile(const char* path, std::string* why) {
    auto refuse = [&](const char* reason) {
        if (why)
            *why = reason;
        return false;
    };
    if (path == nullptr || *path == '\0')
        return refuse("no file name");
    // O_NOFOLLOW makes a link at the name fail with ELOOP, which is how a link is told apart.
    // fstat then checks the very file that was opened.
    const int fd = ::open(os::toNativePath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return refuse(errno == ELOOP ? "it is a symbolic link" : "it cannot be opened");
    struct stat st;
    const bool stated = ::fstat(fd, &st) == 0;
    ::close(fd);
    if (!stated || !S_ISREG(st.st_mode))
        return refuse("it is not a regular file");
    if (st.st_uid != ::geteuid())
        return refuse("another user owns it");
    // Group or other write bits refuse the file; read bits for others do not.
    if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return refuse("others can write it");
    return true;
}

bool syncFile(const char* path) {
    const std::string native = os::toNativePath(path);
    const int fd = ::open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    // True only when both the data sync and the folder sync succeed; the folder is not synced
    // after a failed data sync.
    return synced && syncFolder(folderOf(native));
}

namespace {

// The writer's process id when `name` is `base` followed by a staging tag, else 0.
long stagingWriter(const std::string& name, const std::string& base) {
    if (name.size() <= base.size() + 1 || name.compare(0, base.size(), base) != 0 ||
        name[base.size()] != '.')
        return 0;
    // The name must be base, '.', lowercase letters, an optional '-', digits (the pid), '-',
    // digits and an optional '~', ending there. With base "app.conf", "app.conf.kit4321-7~" gives
    // 4321 and "app.conf.tmp-4321-7" gives 4321, while "app.conf.kit-x" gives 0.
    size_t at = base.size() + 1;
    const size_t letters = at;
    while (at < name.size() && name[at] >= 'a' && name[at] <= 'z')
        ++at;
    if (at == letters)
        return 0;
    if (at < name.size() && name[at] == '-')
        ++at;
    auto digits = [&](long* value) {
        const size_t start = at;
        long n = 0;
        // At most ten digits are taken per number, so an eleventh digit is left unread and fails
        // the next check.
        while (at < name.size() && name[at] >= '0' && name[at] <= '9' && at - start < 10)
            n = n * 10 + (name[at++] - '0');
        if (value)
            *value = n;
        return at > start;
    };
    long pid = 0;
    if (!digits(&pid) || at >= name.size() || name[at++] != '-' || !digits(nullptr))
        return 0;
    if (at < name.size() && name[at] == '~')
        ++at;
    return at == name.size() ? pid : 0;
}

} // namespace

int removeAbandonedStagingFiles(const char* path) {
    if (path == nullptr || *path == '\0')
        return 0;
    const std::string native = os::toNativePath(path);
    const std::string folder = folderOf(native);
    const size_t slash = native.find_last_of('/');
    const std::string base = slash == std::string::npos ? native : native.substr(slash + 1);
    if (base.empty())
        return 0;
    DIR* listing = ::opendir(folder.c_str());
    if (listing == nullptr)
        return 0;
    int removed = 0;
    while (const struct dirent* entry = ::readdir(listing)) {
        const long pid = stagingWriter(entry->d_name, base);
        // Signal 0 only probes. Success or any error other than ESRCH (such as EPERM for another
        // user's live process) counts as running, so only a pid that no longer exists leads to
        // removal, and this process's own pid is skipped.
        if (pid <= 0 || pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 ||
            errno != ESRCH)
            continue;
        struct stat st {};
        const int dir = ::dirfd(listing);
        // Not following links and checking the owner limit removal to this user's regular files; a
        // link or folder with a matching name stays.
        if (::fstatat(dir, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            st.st_uid == ::geteuid() && ::unlinkat(dir, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(listing);
    return removed;
}

bool syncFileData(const char* path) {
    const int fd = ::open(os::toNativePath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    // fdatasync writes the data and what is needed to read it back, such as the size, but not the
    // folder entry.
    const bool synced = ::fdatasync(fd) == 0;
    ::close(fd);
    return synced;
}

bool writeNewFile(const char* path, const void* data, size_t length, mode_t mode) {
    const std::string native = os::toNativePath(path);
    // O_CREAT with O_EXCL fails on any existing entry at the name, a dangling link included, so
    // the name is claimed exclusively.
    const int fd =
        ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    const char* bytes = static_cast<const char*>(data);
    bool ok = true;
    while (ok && length > 0) {
        const ssize_t done = ::write(fd, bytes, length);
        if (done < 0 && errno == EINTR)
            continue;
        // A write of zero bytes counts as failure, so the loop cannot spin forever.
        ok = done > 0;
        if (ok) {
            bytes += done;
            length -= static_cast<size_t>(done);
        }
    }
    // The mode exactly, whatever the umask took away from the one asked at creation.
    ok = ::fchmod(fd, mode) == 0 && ok;
    // fchmod and close run even after a failed write so the descriptor is released; any failure
    // then removes the partly written file.
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        ::unlink(native.c_str());
    return ok;
}

bool syncFileSystem(int fd) {
    // syncfs flushes the whole file system that holds fd, so one call after many staged writes
    // takes the place of one fsync per file.
    return fd >= 0 && ::syncfs(fd) == 0;
}

StagedFile::~StagedFile() {
    discard();
}

// Called by begin, beginInPlace and the destructor. It closes the descriptor and unlinks a named
// staging file; an unnamed O_TMPFILE file goes away with its descriptor, and an in-place target
// keeps what was written.
void StagedFile::discard() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    inPlace_ = false;
    if (!staging_.empty())
        ::unlink(staging_.c_str());
    staging_.clear();
}

bool StagedFile::fail(const char* what) {
    // Reads errno, so each caller sets errno first or calls fail straight after the call that
    // failed.
    error_ = std::string(what) + ": " + std::strerror(errno);
    return false;
}

bool StagedFile::begin(const char* target) {
    discard();
    error_.clear();
    if (target == nullptr || *target == '\0') {
        errno = EINVAL;
        return fail("no file name");
    }
    target_ = os::toNativePath(target);
    folder_ = folderOf(target_);
#ifdef O_TMPFILE
    if (procFdUsable()) {
        // 0600 keeps the content private until finish sets the real mode. EOPNOTSUPP, EISDIR or
        // EINVAL mean no unnamed file can be made here and the named fallback runs; any other
        // error ends begin.
        fd_ = ::open(folder_.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd_ >= 0)
            return true;
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return fail("cannot write in the folder");
    }
#endif
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tag[64];
        // The counter is shared by every StagedFile in the process, and the pid keeps concurrent
        // processes apart. For example, pid 4321 gives "setup.cfg.kit4321-1~", a name that
        // removeAbandonedStagingFiles recognises.
        std::snprintf(tag, sizeof tag, ".kit%ld-%u~", static_cast<long>(::getpid()), ++counter);
        const std::string name = target_ + tag;
        fd_ = ::open(name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            staging_ = name;
            return true;
        }
        if (errno != EEXIST)
            return fail("cannot write beside the file");
    }
    return fail("no free name beside the file");
}

bool StagedFile::beginInPlace(const char* target) {
    discard();
    error_.clear();
    if (target == nullptr || *target == '\0') {
        errno = EINVAL;
        return fail("no file name");
    }
    target_ = os::toNativePath(target);
    folder_ = folderOf(target_);
    // O_NONBLOCK keeps open from blocking on a FIFO at the name. There is no O_TRUNC, so old bytes
    // beyond what is written stay until commitInPlace cuts them.
    fd_ = ::open(target_.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    struct stat st;
    if (fd_ < 0 || ::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
            // The descriptor is closed for anything but a regular file, and errno then reads
            // EINVAL.
            errno = EINVAL;
        }
        return fail("cannot write the file in place");
    }
    inPlace_ = true;
    return true;
}

bool StagedFile::write(const void* data, size_t length) {
    if (fd_ < 0) {
        errno = EBADF;
        return fail("nothing staged");
    }
    const char* bytes = static_cast<const char*>(data);
    while (length > 0) {
        const ssize_t done = ::write(fd_, bytes, length);
        if (done < 0 && errno == EINTR)
            continue;
        // A write that returns zero does not set errno, so ENOSPC is reported in its place.
        if (done <= 0) {
            if (done == 0)
                errno = ENOSPC;
            return fail("cannot write");
        }
        bytes += done;
        length -= static_cast<size_t>(done);
    }
    return true;
}

bool StagedFile::copyFrom(PStream& source, uint64_t count) {
    char buffer[32768];
    while (count > 0) {
        // Reads in chunks of at most 32768 bytes; a count of 70000 gives chunks of 32768, 32768
        // and 4464.
        const int want = count < sizeof buffer ? static_cast<int>(count) : int(sizeof buffer);
        int got = 0;
        // A short read counts as failure, so the stream must hold all `count` bytes.
        if (source.read(buffer, want, &got) != 0 || got != want) {
            errno = EIO;
            return fail("cannot read the saved content");
        }
        if (!write(buffer, static_cast<size_t>(got)))
            return false;
        count -= static_cast<uint64_t>(got);
    }
    return true;
}

bool StagedFile::finish(mode_t mode, bool changeOwner, uid_t owner, gid_t group) {
    if (fd_ < 0) {
        errno = EBADF;
        return fail("nothing staged");
    }
    // The owner first: changing it clears set-id bits, which the mode then puts back.
    if (changeOwner && ::fchown(fd_, owner, group) != 0)
        return fail("cannot give the file its owner");
    if (::fchmod(fd_, mode) != 0)
        return fail("cannot give the file its mode");
    // With deferSync the fsync is skipped; the caller's syncFileSystem does that work before the
    // commit.
    if (!deferred_ && ::fsync(fd_) != 0)
        return fail("cannot write to the device");
    return true;
}

// Gives the unnamed staging file the name, which must be free.
bool StagedFile::linkUnder(const std::string& name) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd_);
    // AT_SYMLINK_FOLLOW makes linkat follow the /proc link to the open file, which is how an
    // O_TMPFILE file gets a name. It fails with EEXIST when the name is taken.
    return ::linkat(AT_FDCWD, self, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
}

bool StagedFile::commitNew(mode_t mode) {
    if (inPlace_) {
        errno = EBADF;
        return fail("the file is written in place");
    }
    if (!finish(mode, false, 0, 0))
        return false;
    // An unnamed file takes the target's name through linkat, which does not replace; a named one
    // goes through renameNoReplace. In both cases an existing target fails the commit with EEXIST.
    const bool named =
        staging_.empty() ? linkUnder(target_) : renameNoReplace(staging_.c_str(), target_.c_str());
    if (!named)
        return fail(errno == EEXIST ? "a file of that name appeared" : "cannot name the file");
    // staging_ is cleared so that a later discard or the destructor does not unlink the committed
    // file.
    staging_.clear();
    ::close(fd_);
    fd_ = -1;
    if (!deferred_)
        syncFolder(folder_);
    return true;
}

bool StagedFile::commitReplace(mode_t extraMode) {
    return replaceKeepingOwner(false, extraMode);
}

bool StagedFile::commitReplaceWithMode(mode_t mode) {
    return replaceKeepingOwner(true, mode);
}

bool StagedFile::commitInPlace(mode_t mode) {
    if (!inPlace_ || fd_ < 0) {
        errno = EBADF;
        return fail("nothing written in place");
    }
    // The current offset is where writing stopped, since beginInPlace opens at offset 0.
    // Truncating there drops the old tail: writing 10 bytes over 25 leaves 10.
    const off_t end = ::lseek(fd_, 0, SEEK_CUR);
    if (end < 0 || ::ftruncate(fd_, end) != 0)
        return fail("cannot end the file");
    if (!finish(mode, false, 0, 0))
        return false;
    ::close(fd_);
    fd_ = -1;
    inPlace_ = false;
    return true;
}

bool StagedFile::replaceKeepingOwner(bool exactMode, mode_t modeBits) {
    if (inPlace_) {
        errno = EBADF;
        return fail("the file is written in place");
    }
    struct stat st;
    const bool present = ::lstat(target_.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    // For commitReplace, a 0640 target with extraMode 0100 gives 0740. A missing or non-regular
    // target starts from newFileMode(false), for example 0644 under umask 022. With exactMode the
    // target's bits are ignored.
    const mode_t mode =
        exactMode ? modeBits : (present ? st.st_mode & 07777 : newFileMode(false)) | modeBits;
    // The owner is given only when the target's owner or group differs from this process's
    // effective ids.
    const bool changeOwner = present && (st.st_uid != ::geteuid() || st.st_gid != ::getegid());
    if (!finish(mode, changeOwner, present ? st.st_uid : 0, present ? st.st_gid : 0))
        return false;
    return renameOver();
}

bool StagedFile::commitOver(mode_t mode) {
    if (inPlace_) {
        errno = EBADF;
        return fail("the file is written in place");
    }
    // The target's owner and mode are not consulted, so the file keeps this process's owner.
    return finish(mode, false, 0, 0) && renameOver();
}

bool StagedFile::renameOver() {
    if (staging_.empty()) {
        // The unnamed file needs a name of its own before it can be renamed over the target.
        static unsigned counter = 0;
        // The unnamed file is first linked under a unique sibling name, because linkat cannot
        // replace the target; it is then renamed like a named one.
        for (int attempt = 0; attempt < 100 && staging_.empty(); ++attempt) {
            char tag[64];
            std::snprintf(tag, sizeof tag, ".kit%ld-%u~", static_cast<long>(::getpid()), ++counter);
            const std::string name = target_ + tag;
            if (linkUnder(name))
                staging_ = name;
            else if (errno != EEXIST)
                return fail("cannot name the file");
        }
        if (staging_.empty())
            return fail("no free name beside the file");
    }
    // rename swaps the target's entry in one step. On failure staging_ still names the file, so
    // discard removes it.
    if (::rename(staging_.c_str(), target_.c_str()) != 0)
        return fail("cannot put the file in place");
    staging_.clear();
    ::close(fd_);
    fd_ = -1;
    if (!deferred_)
        syncFolder(folder_);
    return true;
}
