#pragma once
// Files by descriptor. A folder is opened once and every name is then looked up relative to that
// open folder, never through a path that is walked again: a folder that another user renames
// away, or a link put in its place, cannot send a later step somewhere else. No call follows a
// symbolic link at the name it is given. Paths may use '\' as the separator.
//
// Failing calls answer false (or -1) and leave errno as the system set it.
#include "platform/os/Descriptor.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/types.h>

struct stat;

namespace os {

// What the system says about an object, from fstat on a descriptor or fstatat at a name (a link
// at the name is described itself, not followed).
struct Facts {
    bool exists = false;
    bool isRegular = false;
    bool isFolder = false;
    bool isLink = false;
    mode_t mode = 0; // permission bits, 07777
    uid_t owner = 0;
    gid_t group = 0;
    int64_t size = 0;
    nlink_t links = 0; // names of a file (hard links)
    dev_t device = 0;
    ino_t inode = 0;

    // Its group or others may write it.
    bool sharedForWriting() const { return (mode & 022) != 0; }
    // Owned by this process's user.
    bool ownedByMe() const;
    bool sameObjectAs(const Facts& other) const {
        return exists && other.exists && device == other.device && inode == other.inode;
    }
};

// The facts a stat call gave.
Facts factsOfStat(const struct stat& st);
// The facts of an open descriptor (exists is false when fstat fails).
Facts factsOf(int fd);

// This process's effective user and group.
uid_t myUser();
gid_t myGroup();

// The permission bits a new file gets under the process's umask: 0666 (0777 when executable).
mode_t newFileMode(bool executable);

// A short name for a staging file, new each call: "." then `tag` (a few lowercase letters), the
// process id, '-', a number, '~'. Its length does not depend on the name it will replace.
std::string stagingName(const char* tag);

// A folder held open. Move-only; closes its descriptor when it dies.
class Folder {
public:
    Folder() = default;
    ~Folder();
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // Opens the folder at `path`. Links in the path's folders are followed as the system does;
    // with followLast false a link at the last name is refused (ELOOP or ENOTDIR).
    bool open(const std::string& path, bool followLast = true);
    // Opens the folder that holds `path` and gives the last name in `leaf` ("." and ".." and
    // an empty last name are refused with EINVAL). A relative path is taken from `base` when
    // one is given, else from the working folder.
    bool openParentOf(const std::string& path, std::string& leaf, const Folder* base = nullptr);
    // Opens the folder `name` inside `parent`, refusing a link there.
    bool openIn(const Folder& parent, const std::string& name);
    // A second descriptor on the same folder.
    Folder duplicate() const;
    void close();

    bool isOpen() const { return fd_ >= 0; }
    int descriptor() const { return fd_; }
    // The folder itself.
    Facts facts() const { return factsOf(fd_); }
    // A name in it, a link there described itself.
    Facts factsAt(const std::string& name) const;

    // Opens the name in this folder with the open flags given; O_NOFOLLOW and O_CLOEXEC are always
    // added, so a link at the name fails with ELOOP. The descriptor, or -1.
    int openFile(const std::string& name, int flags, mode_t mode = 0600) const;
    // Creates a new file at a free name (O_EXCL), open for writing.
    int createFile(const std::string& name, mode_t mode) const;
    // Creates a new file exclusively under a staging name (stagingName), trying new names
    // while they are taken. The descriptor (the name in *name), or -1.
    int createStagingFile(const char* tag, std::string* name, mode_t mode = 0600) const;
    // Reads a regular file at the name whole (a link or anything else refused), and its facts.
    bool readFile(const std::string& name, std::string& bytes, size_t limit,
                  Facts* facts = nullptr) const;

    // Whether this process may write the file at the name (its effective user's rights).
    bool mayWrite(const std::string& name) const;
    bool makeFolder(const std::string& name, mode_t mode) const;
    // Renames `name` to `toName` in the folder `to` (replacing a file there).
    bool rename(const std::string& name, const Folder& to, const std::string& toName) const;
    // As rename, but fails with EEXIST when `toName` is taken.
    bool renameNoReplace(const std::string& name, const Folder& to,
                         const std::string& toName) const;
    // Gives the file at `name` (not a link's target) a second name in `to`; EEXIST when taken.
    bool link(const std::string& name, const Folder& to, const std::string& toName) const;
    // Gives an open file (one opened with O_TMPFILE too) a free name here.
    bool linkOpenFile(int fd, const std::string& name) const;
    bool makeSymbolicLink(const std::string& text, const std::string& name) const;
    bool readSymbolicLink(const std::string& name, std::string& text) const;
    // Removes a file or link (never a folder: EISDIR).
    bool removeFile(const std::string& name) const;
    bool removeFolder(const std::string& name) const;
    // Takes the folder's own lock (no lock file), exclusive or shared, without waiting: false
    // (EWOULDBLOCK) when another holds it. Let go when the descriptor closes.
    bool tryLock(bool exclusive) const;
    // Sends the folder's entries to the device: a rename into it then outlives a power cut.
    bool sync() const;

private:
    int fd_ = -1;
};

} // namespace os
