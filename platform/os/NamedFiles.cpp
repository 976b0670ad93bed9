/*
 * Path-level file operations, built mostly on Folder: the folder holding the name is opened once
 * and the work is done relative to it. Private files are opened without following a link or
 * blocking, then checked for their owner and write bits. Replacing operations write or link under
 * a staging name and rename it over the target. removeAbandonedStagingFiles clears staging names
 * whose writing process has ended. Failures answer false, -1 or 0, with errno, or a reason in
 * `why`.
 */
#include "platform/os/NamedFiles.h"

#include "platform/os/File.h"
#include "platform/os/ReplaceFile.h"
#include "platform/os/StagedFile.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

bool hasName(const char* path) {
    return path != nullptr && *path != '\0';
}

} // namespace

// lstat describes a link at the path itself. A missing name or a failed call gives Facts with
// exists false.
Facts fileFacts(const char* path) {
    if (!hasName(path))
        return Facts{};
    struct stat st;
    if (::lstat(toNativePath(path).c_str(), &st) != 0)
        return Facts{};
    return factsOfStat(st);
}

bool readSymbolicLink(const char* path, std::string& text) {
    Folder folder;
    std::string leaf;
    return hasName(path) && folder.openParentOf(toNativePath(path), leaf) &&
           folder.readSymbolicLink(leaf, text);
}

bool replaceWithSymbolicLink(const char* target, const std::string& linkText, uid_t owner,
                             gid_t group, std::string* why) {
    Folder folder;
    std::string leaf;
    bool ok = hasName(target) && folder.openParentOf(toNativePath(target), leaf);
    // Up to 100 staging names are tried. Only a name that is already taken moves on to the next;
    // any other failure ends the loop.
    for (int attempt = 0; ok && attempt < 100; ++attempt) {
        const std::string name = stagingName("kit");
        if (!folder.makeSymbolicLink(linkText, name)) {
            if (errno == EEXIST)
                continue;
            break;
        }
        // Only root may give a link away; anyone else makes it their own anyway.
        if ((owner != ::geteuid() || group != ::getegid()) && ::geteuid() == 0 &&
            ::fchownat(folder.descriptor(), name.c_str(), owner, group, AT_SYMLINK_NOFOLLOW) != 0) {
            // errno is saved around the cleanup, so the message below reports the failure of the
            // chown, not of the removal.
            const int saved = errno;
            folder.removeFile(name);
            errno = saved;
            break;
        }
        // The rename replaces the target in one step, so the name is never without an entry; if it
        // fails, the staged link is removed.
        if (!folder.rename(name, folder, leaf)) {
            const int saved = errno;
            folder.removeFile(name);
            errno = saved;
            break;
        }
        // The folder is synced so that the rename outlives a power cut; its result does not change
        // the answer.
        folder.sync();
        return true;
    }
    if (why)
        *why = std::string("cannot put the link in place: ") + std::strerror(errno);
    return false;
}

bool isPrivateObject(int fd, std::string* why) {
    auto refuse = [&](const char* reason) {
        if (why)
            *why = reason;
        return false;
    };
    const Facts facts = factsOf(fd);
    // The facts come from fstat on the open descriptor, so the checks apply to the object actually
    // opened, whatever the name points to afterwards.
    if (!facts.isRegular)
        return refuse("it is not a regular file");
    if (!facts.ownedByMe())
        return refuse("another user owns it");
    if (facts.sharedForWriting())
        return refuse("others can write it");
    return true;
}

int openPrivateFile(const char* path, std::string* why) {
    auto refuse = [&](const char* reason) {
        if (why)
            *why = reason;
        return -1;
    };
    if (!hasName(path))
        return refuse("no file name");
    // Not blocking: a pipe planted at the name must not hold the reader.
    const int fd =
        ::open(toNativePath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    // O_NOFOLLOW makes a link at the name fail with ELOOP, which is given its own reason, as
    // ENOENT is.
    if (fd < 0)
        return refuse(errno == ENOENT  ? "it does not exist"
                      : errno == ELOOP ? "it is a symbolic link"
                                       : "it cannot be opened");
    // isPrivateObject fills `why` itself; the descriptor is closed before the refusal.
    if (!isPrivateObject(fd, why)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool isPrivateFile(const char* path, std::string* why) {
    const int fd = openPrivateFile(path, why);
    // The file is only opened, checked and closed; the answer is true only when closeDescriptor
    // also answers true.
    return fd >= 0 && closeDescriptor(fd);
}

bool readPrivateFile(const char* path, std::string& bytes, size_t limit, std::string* why) {
    // bytes is emptied first, and again on every refusal, so a false answer never leaves partial
    // content behind.
    bytes.clear();
    const int fd = openPrivateFile(path, why);
    if (fd < 0)
        return false;
    auto refuse = [&](const std::string& reason) {
        if (why)
            *why = reason;
        ::close(fd);
        bytes.clear();
        return false;
    };
    const Facts facts = factsOf(fd);
    // The size from fstat refuses a file that is already over the limit before anything is read;
    // the loop checks again as bytes arrive.
    if (facts.size < 0 || static_cast<uint64_t>(facts.size) > limit)
        return refuse("it is larger than " + std::to_string(limit) + " bytes");
    bytes.reserve(static_cast<size_t>(facts.size));
    char buffer[65536];
    for (;;) {
        const long n = readSome(fd, buffer, sizeof buffer);
        if (n < 0)
            return refuse("it cannot be read");
        if (n == 0)
            break;
        // It may grow while it is read; what passes the limit is not taken.
        if (bytes.size() + static_cast<size_t>(n) > limit)
            return refuse("it is larger than " + std::to_string(limit) + " bytes");
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return true;
}

bool syncFile(const char* path) {
    Folder folder;
    std::string leaf;
    // Flushes the file, then the folder holding it, so that both its contents and its name survive
    // a crash. openFile does not follow a link at the name.
    if (path == nullptr || !folder.openParentOf(toNativePath(path), leaf))
        return false;
    const int fd = folder.openFile(leaf, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    // True only when both syncs succeed.
    return synced && folder.sync();
}

bool syncFileData(const char* path) {
    // Unlike syncFile, this opens by path directly and flushes only the file's data, not its
    // folder.
    const int fd =
        ::open(toNativePath(path).c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fdatasync(fd) == 0;
    ::close(fd);
    return synced;
}

bool syncFileSystem(int fd) {
    // A negative descriptor answers false without a system call; syncfs flushes the whole file
    // system that holds fd.
    return fd >= 0 && ::syncfs(fd) == 0;
}

namespace {

// Reads a staging tag at `at` of `name`: lowercase letters, an optional '-', the writer's
// process id, '-', a number, an optional '~', and nothing after. The process id, else 0.
long tagWriter(const std::string& name, size_t at) {
    // For example, ".kit1234-7~" read from 1 gives the letters "kit", then pid 1234, '-', the
    // number 7, '~' and the end, so the answer is 1234.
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
        // At most 10 digits are taken for each number; a longer run leaves a digit where '-', '~'
        // or the end must follow, so the name answers 0.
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

// The writer's process id when `name` is a staging name (one of its own, or `base` followed by a
// staging tag), else 0.
long stagingWriter(const std::string& name, const std::string& base) {
    // First form: the name as stagingName makes it, starting with '.' and ending with '~'.
    if (name.size() > 1 && name[0] == '.' && name.back() == '~') {
        const long pid = tagWriter(name, 1);
        if (pid > 0)
            return pid;
    }
    // Second form: base, then '.', then a tag. With base "data", the name "data.kit12-3" gives 12.
    if (name.size() <= base.size() + 1 || name.compare(0, base.size(), base) != 0 ||
        name[base.size()] != '.')
        return 0;
    return tagWriter(name, base.size() + 1);
}

} // namespace

int removeAbandonedStagingFiles(const char* path) {
    Folder folder;
    std::string base;
    if (!hasName(path) || !folder.openParentOf(toNativePath(path), base))
        return 0;
    // The folder is opened again as "." for the listing, because fdopendir takes over the
    // descriptor it is given and closedir closes it, while the Folder keeps its own.
    const int listed = ::openat(folder.descriptor(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* listing = listed < 0 ? nullptr : ::fdopendir(listed);
    if (listing == nullptr) {
        closeDescriptor(listed);
        return 0;
    }
    int removed = 0;
    while (const struct dirent* entry = ::readdir(listing)) {
        const long pid = stagingWriter(entry->d_name, base);
        // A name is skipped unless it carries a process id other than this one's and kill with
        // signal 0 reports that no such process exists (ESRCH). A live process, or one this
        // process may not signal (EPERM), keeps its file.
        if (pid <= 0 || pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 ||
            errno != ESRCH)
            continue;
        // A symbolic link is staged too (one that replaces a name with the link it held).
        const Facts facts = folder.factsAt(entry->d_name);
        // Only regular files and links owned by this user are removed; the count holds only
        // removals that succeeded.
        if ((facts.isRegular || facts.isLink) && facts.ownedByMe() &&
            folder.removeFile(entry->d_name))
            ++removed;
    }
    ::closedir(listing);
    return removed;
}

bool writeNewFile(const char* path, const void* data, size_t length, mode_t mode) {
    Folder folder;
    std::string leaf;
    if (!hasName(path) || !openFolderOf(path, folder, leaf, nullptr))
        return false;
    // createFile uses O_EXCL, so an existing name fails instead of being overwritten.
    const int fd = folder.createFile(leaf, mode);
    if (fd < 0)
        return false;
    bool ok = writeAll(fd, data, length);
    // The mode exactly, whatever the umask took away from the one asked at creation.
    ok = ::fchmod(fd, mode) == 0 && ok;
    ok = ::close(fd) == 0 && ok;
    // On any failure the partly written file's removal is attempted, so that no incomplete file is
    // left under the name.
    if (!ok)
        folder.removeFile(leaf);
    return ok;
}

namespace {

// A name and its folder, opened once.
struct Place {
    Folder folder;
    std::string leaf;
    // False for a null or empty path, or when the folder that holds it cannot be opened; leaf
    // receives the last name.
    bool open(const char* path) {
        return hasName(path) && folder.openParentOf(toNativePath(path), leaf);
    }
};

// A whole copy of the file at `from` beside `to`, renamed over it, with the source's mode.
bool copyOver(const Place& from, const Place& to) {
    // openFile adds O_NOFOLLOW, and O_NONBLOCK keeps a pipe at the source from holding the copy;
    // only a regular file is copied.
    const int fd = from.folder.openFile(from.leaf, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    const Facts facts = factsOf(fd);
    StagedFile staged;
    // Only the source's permission bits within 0777 pass to the copy.
    const bool ok = facts.isRegular && staged.beginIn(to.folder, to.leaf) &&
                    staged.copyFromDescriptor(fd) && staged.commitOver(facts.mode & 0777);
    // The errno of the failing step survives the close, for callers that read it.
    const int saved = errno;
    ::close(fd);
    errno = saved;
    return ok;
}

bool syncName(const Place& at) {
    const int fd = at.folder.openFile(at.leaf, O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced && at.folder.sync();
}

} // namespace

bool moveReplacing(const char* from, const char* to) {
    Place source;
    Place target;
    if (!source.open(from) || !target.open(to))
        return false;
    // A rename within one file system replaces the target in one step; the sync's result does not
    // change the answer.
    if (source.folder.rename(source.leaf, target.folder, target.leaf)) {
        syncName(target);
        return true;
    }
    // Across file systems (EXDEV) the file is copied over the target and the source is removed
    // afterwards; the answer is true even when that removal fails.
    if (errno != EXDEV || !copyOver(source, target))
        return false;
    source.folder.removeFile(source.leaf);
    return true;
}

bool linkReplacing(const char* from, const char* to) {
    Place source;
    Place target;
    if (!source.open(from) || !target.open(to))
        return false;
    // The source gets a second name beside the target, which is then renamed over it, so the
    // target always names a complete file; up to 100 staging names are tried.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string staging = stagingName("kit");
        if (source.folder.link(source.leaf, target.folder, staging)) {
            if (target.folder.rename(staging, target.folder, target.leaf)) {
                syncName(target);
                return true;
            }
            const int saved = errno;
            target.folder.removeFile(staging);
            errno = saved;
            return false;
        }
        // Where a hard link cannot be made (another file system, not permitted, or too many
        // links), the file is copied instead.
        if (errno == EXDEV || errno == EPERM || errno == EMLINK)
            return copyOver(source, target);
        // EEXIST means the staging name was taken, so another name is tried.
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool renameNoReplace(const char* from, const char* to) {
    Place source;
    Place target;
    // Fails with EEXIST instead of replacing a target that exists.
    return source.open(from) && target.open(to) &&
           source.folder.renameNoReplace(source.leaf, target.folder, target.leaf);
}

} // namespace os
