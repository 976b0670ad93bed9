#pragma once
// Writing a file's whole content so that its name shows either the old file or the new one,
// never a cut one: the content goes to a file beside the target in the target's folder, held
// open (unnamed where the file system allows it, else under a short unique name of its own,
// created exclusively, so a target whose name has the system's longest length is replaceable
// too), reaches the device, and only then takes the target's name in one rename relative to
// that folder, whose entries then reach the device too. A staged file that is never committed
// leaves nothing behind (or, when the process is killed while writing under a named staging
// file, that file beside the target; the target is never touched). Symbolic links are never
// followed at the target's name: a link there is replaced, not written through. This is the one
// place that writes beside and renames. Paths may use '\' as the separator.
#include "platform/os/Folder.h"

#include <cstddef>
#include <string>

namespace os {

class StagedFile {
public:
    StagedFile() = default;
    ~StagedFile(); // discards what was not committed
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Starts a staging file for `target` in the target's folder. False (error() says why) when
    // the folder cannot take one.
    bool begin(const char* target);
    // Starts a staging file for the name `leaf` in a folder already held open.
    bool beginIn(const Folder& folder, const std::string& leaf);
    // Writes into the regular file at `target` itself (a link there is not followed), so that
    // its other names (hard links) see the new content: for a file with more than one name,
    // where a rename would part this name from the others. The file is emptied at once, so
    // that until committed with commitInPlace it holds the start of the new content (a write cut
    // short there leaves a prefix of it, nothing of the old content).
    bool beginInPlace(const char* target);
    // Gives the staged file this owner and mode now, before its content is written, so that the
    // content is never readable by more users than the old file allowed.
    bool takeIdentity(const Facts& old);
    // Appends bytes; false on a failed or short write.
    bool write(const void* data, size_t length);
    // Appends the rest of what the open descriptor reads; false when a read or write fails.
    bool copyFromDescriptor(int fd);

    // The content takes the target's name only when no file of that name exists (the name is
    // claimed exclusively), with the mode given.
    bool commitNew(mode_t mode);
    // The content replaces the target in one rename, taking the mode and owner the target has
    // (a missing target is created with the default mode; `extraMode` bits are added either
    // way).
    bool commitReplace(mode_t extraMode = 0);
    // The content replaces the target (or takes its free name) with exactly this mode.
    bool commitOver(mode_t mode);
    // As commitReplace, but with exactly this mode instead of the target's.
    bool commitReplaceWithMode(mode_t mode);
    // In-place writing: the file ends after what was written and gets this mode.
    bool commitInPlace(mode_t mode);

    // Many files at once: the caller makes the staged contents reach the device itself (with
    // syncFileSystem on descriptor()) before it commits them, and the new names afterwards; the
    // commits then wait for no device.
    void deferSync() { deferred_ = true; }
    // A replaced file's owner that the system does not let this user give (EPERM) stays this
    // user's instead of failing the commit; its mode is kept either way.
    void keepOwnerWherePossible() { ownerIfAllowed_ = true; }
    int descriptor() const { return fd_; }
    // The folder the target is in, held open while the file is staged.
    const Folder& folder() const { return folder_; }
    const std::string& leaf() const { return leaf_; }

    const std::string& error() const { return error_; }

protected:
    // Keeps `what` and the system's reason (errno) as error(); answers false.
    bool fail(const char* what);

private:
    bool start(const char* target);
    bool replaceKeepingOwner(bool exactMode, mode_t mode);
    bool finish(mode_t mode, bool changeOwner, uid_t owner, gid_t group);
    bool renameOver();
    void done();
    void discard();

    Folder folder_;
    std::string leaf_;
    std::string staging_; // empty while the staging file has no name
    int fd_ = -1;
    bool inPlace_ = false;
    bool deferred_ = false;
    bool ownerIfAllowed_ = false;
    std::string error_;
};

} // namespace os
