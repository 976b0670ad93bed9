#pragma once
// Writing a file's whole content so that its name shows either the old file or the new one,
// never a cut one: the content goes to a file beside the target (unnamed where the file system
// allows it, else under a unique name created exclusively), reaches the device, and only then
// takes the target's name. A staged file that is never committed leaves nothing behind (or, when
// the process is killed while writing under a named staging file, that file beside the target;
// the target is never touched). Symbolic links are never followed at the target's name: a link
// there is replaced, not written through. Paths may use '\' as the separator.
#include <cstdint>
#include <string>
#include <sys/types.h>

class PStream;

// What the file system says about a name, without following a link at it.
struct FileFacts {
    bool exists = false;
    bool isRegular = false;
    bool isLink = false;
    mode_t mode = 0; // permission bits
    uid_t owner = 0;
    gid_t group = 0;
    int64_t size = 0;
    nlink_t links = 0; // names of the file (hard links)
};
FileFacts fileFacts(const char* path);

// Puts a symbolic link holding `linkText` at `target` in one rename (whatever is at the name is
// replaced; a link there is not followed), owned by owner:group where this process may give it.
// False with the reason in *why.
bool replaceWithSymbolicLink(const char* target, const std::string& linkText, uid_t owner,
                             gid_t group, std::string* why);

// The permission bits a new file gets under the process's umask: 0666 (0777 when executable).
mode_t newFileMode(bool executable);

// True when the file is a regular file (not a link) owned by this process's user that neither
// its group nor others can write. Otherwise false with the reason in *why.
bool isPrivateFile(const char* path, std::string* why);

// Sends a file's written data, and its folder's entry, to the device. False when it cannot.
bool syncFile(const char* path);
// Sends a file's written data (and its size) to the device, not its folder's entry.
bool syncFileData(const char* path);
// Sends everything written to the file system that holds the open file to the device: one call
// for many files written at once.
bool syncFileSystem(int fd);

// Removes what writers that died left beside `path`: this user's regular files named
// "<name>.<letters><pid>-<n>~" or "<name>.<letters>-<pid>-<n>" (the staging names of StagedFile
// and of the platform's file replacement) whose process no longer runs. The number removed.
int removeAbandonedStagingFiles(const char* path);

// Writes a new file whole at a free name (claimed exclusively, no link followed) with this mode;
// a file that cannot be written whole is removed again. False when the name is taken or the
// file cannot be written. Nothing waits for the device.
bool writeNewFile(const char* path, const void* data, size_t length, mode_t mode);

class StagedFile {
public:
    StagedFile() = default;
    ~StagedFile(); // discards what was not committed
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;

    // Starts a staging file for `target` in the target's folder. False (error() says why) when
    // the folder cannot take one.
    bool begin(const char* target);
    // Writes into the regular file at `target` itself (a link there is not followed), so that
    // its other names (hard links) see the new content: for a file with more than one name,
    // where a rename would part this name from the others. The content is only whole once
    // committed with commitInPlace.
    bool beginInPlace(const char* target);
    // Appends bytes; false on a failed or short write.
    bool write(const void* data, size_t length);
    // Appends `count` bytes read from the stream; false on a read or write failure or when the
    // stream ends early.
    bool copyFrom(PStream& source, uint64_t count);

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
    int descriptor() const { return fd_; }

    const std::string& error() const { return error_; }

private:
    bool fail(const char* what);
    bool replaceKeepingOwner(bool exactMode, mode_t mode);
    bool finish(mode_t mode, bool changeOwner, uid_t owner, gid_t group);
    bool linkUnder(const std::string& name);
    bool renameOver();
    void discard();

    std::string target_;
    std::string folder_;
    std::string staging_; // empty while the staging file has no name
    int fd_ = -1;
    bool inPlace_ = false;
    bool deferred_ = false;
    std::string error_;
};
