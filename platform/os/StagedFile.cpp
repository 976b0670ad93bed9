/*
 * Stages a file's content beside its target and gives it the target's name in one step. begin or
 * beginIn opens an unnamed O_TMPFILE file in the target's folder, or else an exclusively created
 * named one. write and copyFromDescriptor append to that descriptor. A commit runs finish for
 * owner, mode and device sync, then links or renames the file to the leaf. beginInPlace instead
 * empties and writes the target itself, ended by commitInPlace; fd_, staging_ and inPlace_ record
 * which path is live.
 */
#include "platform/os/StagedFile.h"

#include "platform/os/ReplaceFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace os {

namespace {

// The tag of staging names: ".kit<pid>-<n>~".
const char* const kStagingTag = "kit";

// Checked once per process; when /proc/self/fd is not searchable, beginIn skips O_TMPFILE and
// creates a named staging file.
bool procFdUsable() {
    static const bool usable = ::access("/proc/self/fd", X_OK) == 0;
    return usable;
}

} // namespace

StagedFile::~StagedFile() {
    discard();
}

// An unnamed staging file vanishes when its descriptor closes, and a named one is removed; every
// field is reset, so a second call does nothing more.
void StagedFile::discard() {
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    inPlace_ = false;
    if (!staging_.empty())
        folder_.removeFile(staging_);
    staging_.clear();
}

// Clearing staging_ first keeps the later discard from removing the file that now carries the
// target's name.
void StagedFile::done() {
    staging_.clear();
    ::close(fd_);
    fd_ = -1;
    inPlace_ = false;
}

bool StagedFile::fail(const char* what) {
    error_ = std::string(what) + ": " + std::strerror(errno);
    return false;
}

// Shared by begin and beginInPlace: drops any earlier staging and error, then opens the target's
// folder and keeps its leaf name.
bool StagedFile::start(const char* target) {
    discard();
    error_.clear();
    if (target == nullptr || *target == '\0') {
        errno = EINVAL;
        return fail("no file name");
    }
    std::string why;
    if (!openFolderOf(target, folder_, leaf_, &why)) {
        error_ = "cannot open the folder: " + why;
        return false;
    }
    return true;
}

bool StagedFile::begin(const char* target) {
    if (!start(target))
        return false;
    return beginIn(folder_, leaf_);
}

bool StagedFile::beginIn(const Folder& folder, const std::string& leaf) {
    // begin passes folder_ itself, already set by start; any other folder is held through a
    // duplicate.
    if (&folder != &folder_) {
        discard();
        error_.clear();
        folder_ = folder.duplicate();
        leaf_ = leaf;
        if (!folder_.isOpen())
            return fail("cannot open the folder");
    }
#ifdef O_TMPFILE
    if (procFdUsable()) {
        fd_ = folder_.openFile(".", O_TMPFILE | O_WRONLY, 0600);
        if (fd_ >= 0)
            return true;
        // These errors mean O_TMPFILE is not available here, so a named staging file is tried; any
        // other error ends the attempt.
        if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)
            return fail("cannot write in the folder");
    }
#endif
    // createStagingFile fills staging_ with the name it claimed.
    fd_ = folder_.createStagingFile(kStagingTag, &staging_);
    if (fd_ >= 0)
        return true;
    staging_.clear();
    return fail(errno == EEXIST ? "no free name beside the file" : "cannot write beside the file");
}

bool StagedFile::beginInPlace(const char* target) {
    if (!start(target))
        return false;
    // O_NONBLOCK keeps a pipe at the name from stalling the open; anything but a regular file is
    // refused with EINVAL.
    fd_ = folder_.openFile(leaf_, O_WRONLY | O_NONBLOCK);
    if (fd_ < 0 || !factsOf(fd_).isRegular) {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
            errno = EINVAL;
        }
        return fail("cannot write the file in place");
    }
    // Emptied first: a write cut short leaves the start of the new content, never the new
    // content's start followed by the old one's end.
    if (::ftruncate(fd_, 0) != 0)
        return fail("cannot write the file in place");
    inPlace_ = true;
    return true;
}

bool StagedFile::takeIdentity(const Facts& old) {
    const bool changeOwner = old.owner != myUser() || old.group != myGroup();
    // finish runs before any content exists, so its sync is skipped; restoring deferred_ lets the
    // later commit sync unless deferSync was called.
    const bool saved = deferred_;
    deferred_ = true; // nothing to send to the device yet
    const bool ok = finish(old.mode, changeOwner, old.owner, old.group);
    deferred_ = saved;
    return ok;
}

bool StagedFile::write(const void* data, size_t length) {
    if (fd_ < 0) {
        errno = EBADF;
        return fail("nothing staged");
    }
    return writeAll(fd_, data, length) || fail("cannot write");
}

bool StagedFile::copyFromDescriptor(int fd) {
    char buffer[32768];
    for (;;) {
        // Reads 32 KiB at a time until a zero-length read marks the end.
        const long n = readSome(fd, buffer, sizeof buffer);
        if (n < 0)
            return fail("cannot read the file");
        if (n == 0)
            return true;
        if (!write(buffer, static_cast<size_t>(n)))
            return false;
    }
}

bool StagedFile::finish(mode_t mode, bool changeOwner, uid_t owner, gid_t group) {
    if (fd_ < 0) {
        errno = EBADF;
        return fail("nothing staged");
    }
    // The owner first: changing it clears set-id bits, which the mode then puts back.
    if (changeOwner && ::fchown(fd_, owner, group) != 0 && !(ownerIfAllowed_ && errno == EPERM))
        return fail("cannot give the file its owner");
    if (::fchmod(fd_, mode) != 0)
        return fail("cannot give the file its mode");
    // Content reaches the device before any naming step, unless deferSync left that to the caller.
    if (!deferred_ && ::fsync(fd_) != 0)
        return fail("cannot write to the device");
    return true;
}

bool StagedFile::commitNew(mode_t mode) {
    if (inPlace_) {
        errno = EBADF;
        return fail("the file is written in place");
    }
    if (!finish(mode, false, 0, 0))
        return false;
    // An unnamed file is linked to the leaf and a named one renamed without replacing; an EEXIST
    // failure means a file took the name meanwhile.
    const bool named = staging_.empty() ? folder_.linkOpenFile(fd_, leaf_)
                                        : folder_.renameNoReplace(staging_, folder_, leaf_);
    if (!named)
        return fail(errno == EEXIST ? "a file of that name appeared" : "cannot name the file");
    done();
    // Syncing the folder makes the new entry itself reach the device.
    if (!deferred_)
        folder_.sync();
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
    // The write offset is the length of the new content; truncating there ends the file after it.
    const off_t end = ::lseek(fd_, 0, SEEK_CUR);
    if (end < 0 || ::ftruncate(fd_, end) != 0)
        return fail("cannot end the file");
    if (!finish(mode, false, 0, 0))
        return false;
    done();
    return true;
}

bool StagedFile::replaceKeepingOwner(bool exactMode, mode_t modeBits) {
    if (inPlace_) {
        errno = EBADF;
        return fail("the file is written in place");
    }
    // Only a regular file counts as present: for a missing name or a link there, the default mode
    // is used and no owner is given. Example: old mode 0640 with extraMode 0100 gives 0740.
    const Facts old = folder_.factsAt(leaf_);
    const bool present = old.isRegular;
    const mode_t mode = exactMode ? modeBits : (present ? old.mode : newFileMode(false)) | modeBits;
    const bool changeOwner = present && (old.owner != myUser() || old.group != myGroup());
    if (!finish(mode, changeOwner, present ? old.owner : 0, present ? old.group : 0))
        return false;
    return renameOver();
}

bool StagedFile::commitOver(mode_t mode) {
    if (inPlace_) {
        errno = EBADF;
        return fail("the file is written in place");
    }
    return finish(mode, false, 0, 0) && renameOver();
}

bool StagedFile::renameOver() {
    if (staging_.empty()) {
        // The unnamed file needs a name of its own before it can be renamed over the target.
        for (int attempt = 0; attempt < 100 && staging_.empty(); ++attempt) {
            const std::string name = stagingName(kStagingTag);
            if (folder_.linkOpenFile(fd_, name))
                staging_ = name;
            else if (errno != EEXIST)
                return fail("cannot name the file");
        }
        if (staging_.empty())
            return fail("no free name beside the file");
    }
    // The rename replaces whatever holds the leaf, including a symbolic link, in one step.
    if (!folder_.rename(staging_, folder_, leaf_))
        return fail("cannot put the file in place");
    done();
    if (!deferred_)
        folder_.sync();
    return true;
}

} // namespace os
