/*
 * Makes or finds a private per-user, per-product state folder and names the files kept there;
 * locks that folder against a second run through flock on its descriptor; and replaces files by
 * rename, by hard link, or by a staged copy when the file system refuses. makeRunFolder builds the
 * path from XDG_STATE_HOME or HOME with runFolderKey naming the product's folder, and its filled
 * RunFolder is what RunFolderLock::acquire takes.
 */
#include "installer/engine/RunFolder.h"

#include "installer/engine/StagedFile.h"
#include "platform/os/File.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Stores the text only when a holder is given and returns false, so callers report and fail in one
// return.
bool fail(std::string* problem, const std::string& text) {
    if (problem)
        *problem = text;
    return false;
}

// Makes one folder level (0700) or accepts an existing folder.
bool makeLevel(const std::string& path) {
    // EEXIST accepts whatever already has the name; makeRunFolder checks the product's own level
    // with lstat afterwards.
    if (::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST)
        return true;
    return false;
}

// A whole copy of `from` beside `to`, renamed over it.
bool copyOver(const char* from, const char* to) {
    // O_NOFOLLOW makes the open fail when from is itself a symbolic link.
    const int fd = ::open(os::toNativePath(from).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    StagedFile staged;
    bool ok = staged.begin(to);
    char buffer[32768];
    // Reads to end of file, retrying reads cut short by a signal; a read or write error stops with
    // ok false, and the staged copy is then not committed.
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            ok = false;
        if (n <= 0)
            break;
        ok = staged.write(buffer, static_cast<size_t>(n));
    }
    struct stat st;
    const bool stated = ::fstat(fd, &st) == 0;
    ::close(fd);
    // A fresh copy keeps the private mode of the original.
    return ok && stated && staged.commitOver(st.st_mode & 0777);
}

} // namespace

std::string runFolderKey(const char* productName) {
    // Null and empty names give the same key.
    const std::string name = productName != nullptr && *productName != '\0' ? productName : "";
    std::string key;
    // Each byte outside letters, digits, '.', '-' and '_' becomes '_', one per byte of a
    // multi-byte character; "My App" gives "My_App", and the key stops at 48 bytes.
    for (const char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        key += plain ? c : '_';
        if (key.size() == 48)
            break;
    }
    // ".." would become "p..", so the folder is never empty, "." , ".." or hidden.
    if (key.empty() || key[0] == '.')
        key.insert(key.begin(), 'p');
    // FNV-1a over the whole unfiltered name, so "a b" and "a_b", or names alike in their first 48
    // bytes, still get different tails.
    uint32_t hash = 2166136261u;
    for (const char c : name)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char tail[16];
    std::snprintf(tail, sizeof tail, "-%08x", hash);
    return key + tail;
}

bool makeRunFolder(const char* productName, RunFolder& out, std::string* problem) {
    std::string base;
    const char* state = std::getenv("XDG_STATE_HOME");
    // Only an absolute XDG_STATE_HOME counts; otherwise the base is HOME/.local/state.
    if (state != nullptr && state[0] == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/')
            return fail(problem, "no home folder to keep them in");
        base = std::string(home) + "/.local/state";
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    // The levels above the product's folder may be shared; the product's own folder is private.
    std::string path;
    // Each prefix ending at a '/' or the end is made in turn: "/home/u/.local/state" makes
    // "/home", "/home/u", "/home/u/.local", then the whole.
    for (size_t at = 1; at <= base.size(); ++at) {
        if (at == base.size() || base[at] == '/') {
            path = base.substr(0, at);
            if (!makeLevel(path))
                return fail(problem, "cannot make the folder " + path);
        }
    }
    path = base + "/kitsetup";
    if (!makeLevel(path))
        return fail(problem, "cannot make the folder " + path);
    path += '/';
    path += runFolderKey(productName);
    if (!makeLevel(path))
        return fail(problem, "cannot make the folder " + path);
    // lstat refuses a symbolic link in place of the folder; the folder must belong to the
    // effective user and loses any group or other bits.
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return fail(problem, path + " is not a folder");
    if (st.st_uid != ::geteuid())
        return fail(problem, path + " belongs to another user");
    if ((st.st_mode & 077) != 0 && ::chmod(path.c_str(), 0700) != 0)
        return fail(problem, "cannot make " + path + " private");
    out.folder = path + "/";
    out.log = out.folder + "install.log";
    out.backup = out.folder + "backup.bin";
    out.leftovers = out.folder + "uninstalled.lst";
    out.entryKeys = out.folder + "entrykeys.lst";
    return true;
}

RunFolderLock::~RunFolderLock() {
    release();
}

void RunFolderLock::release() {
    if (fd_ >= 0)
        ::close(fd_); // lets the lock go
    fd_ = -1;
}

bool RunFolderLock::acquire(const RunFolder& run, int waitMs, std::string* problem) {
    release();
    // Not passed on to the programs the run starts: the lock ends with this process.
    fd_ = ::open(run.folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0)
        return fail(problem, "cannot open the folder " + run.folder);
    // Polls a non-blocking flock every 20 ms against the monotonic clock; with waitMs 0 a held
    // lock fails after one try.
    struct timespec start {};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0)
            return true;
        if (errno != EWOULDBLOCK && errno != EINTR)
            break;
        struct timespec now {};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        // Start 5.990 s, now 6.010 s: 1000 + (10,000,000 - 990,000,000) / 1,000,000 = 20 ms.
        const long long waited =
            (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (waited >= waitMs) {
            release();
            return fail(problem, "another run holds " + run.folder);
        }
        struct timespec pause {
            0, 20 * 1000 * 1000
        };
        ::nanosleep(&pause, nullptr);
    }
    release();
    return fail(problem, "cannot lock the folder " + run.folder);
}

bool replaceByRename(const char* from, const char* to) {
    const std::string source = os::toNativePath(from);
    const std::string target = os::toNativePath(to);
    // Across file systems (EXDEV) the file is copied over the target and the source removed; other
    // failures leave the source in place.
    if (::rename(source.c_str(), target.c_str()) == 0) {
        syncFile(target.c_str());
        return true;
    }
    if (errno != EXDEV || !copyOver(from, to))
        return false;
    ::unlink(source.c_str());
    return true;
}

bool linkOver(const char* from, const char* to) {
    const std::string source = os::toNativePath(from);
    const std::string target = os::toNativePath(to);
    // The pid and a counter shared by every call name the staging link; a taken name tries the
    // next, up to 100, and the source stays linked after the rename.
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char tag[64];
        std::snprintf(tag, sizeof tag, ".kit%ld-%u~", static_cast<long>(::getpid()), ++counter);
        const std::string staging = target + tag;
        if (::link(source.c_str(), staging.c_str()) == 0) {
            if (::rename(staging.c_str(), target.c_str()) == 0) {
                syncFile(target.c_str());
                return true;
            }
            ::unlink(staging.c_str());
            return false;
        }
        if (errno == EXDEV || errno == EPERM || errno == EMLINK)
            return copyOver(from, to);
        if (errno != EEXIST)
            return false;
    }
    return false;
}

void keepInRunFolder(const std::string& path) {
    // Moves the file aside to path plus ".seconds-n", trying up to 1000 n while names are taken;
    // any other failure leaves it in place.
    for (unsigned n = 0; n < 1000; ++n) {
        char tag[64];
        std::snprintf(tag, sizeof tag, ".%ld-%u", static_cast<long>(std::time(nullptr)), n);
        const std::string name = path + tag;
        if (::link(path.c_str(), name.c_str()) == 0) {
            ::unlink(path.c_str());
            return;
        }
        if (errno != EEXIST)
            return;
    }
}

bool isSameFile(const char* a, const char* b) {
    struct stat sa;
    struct stat sb;
    // Same device and inode; lstat compares links themselves, and a null or empty path gives
    // false.
    return a != nullptr && b != nullptr && *a != '\0' && *b != '\0' &&
           ::lstat(os::toNativePath(a).c_str(), &sa) == 0 &&
           ::lstat(os::toNativePath(b).c_str(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}
