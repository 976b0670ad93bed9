#pragma once
// Operations on one name, each made once through a descriptor of the name's folder (or of the
// object itself) and never through a link at the name. Paths may use '\' as the separator.
#include "platform/os/Folder.h"

#include <cstddef>
#include <string>

namespace os {

// What the file system says about a name, without following a link at it.
Facts fileFacts(const char* path);

// The text of the symbolic link at `path` (at most 64 KiB); false when it is no link.
bool readSymbolicLink(const char* path, std::string& text);

// Puts a symbolic link holding `linkText` at `target` in one rename (whatever is at the name is
// replaced; a link there is not followed), owned by owner:group where this process may give it.
// False with the reason in *why.
bool replaceWithSymbolicLink(const char* target, const std::string& linkText, uid_t owner,
                             gid_t group, std::string* why);

// True when the object open at `fd` is a regular file owned by this process's user that neither
// its group nor others can write. Otherwise false with the reason in *why.
bool isPrivateObject(int fd, std::string* why);
// As isPrivateObject, for the file at `path` (opened once, no link followed).
bool isPrivateFile(const char* path, std::string* why);
// Opens the file at `path` for reading once, without following a link at its name and without
// waiting for a pipe there, only when the object opened is private (isPrivateObject on its
// descriptor): the descriptor, which the caller closes, or -1 with the reason in *why ("it does
// not exist", "it is a symbolic link", "it cannot be opened" or one of isPrivateObject's).
int openPrivateFile(const char* path, std::string* why);
// Reads the file that openPrivateFile opens whole, at most `limit` bytes, from that descriptor.
// False (bytes empty) with the reason in *why: openPrivateFile's, "it is larger than <limit>
// bytes" or "it cannot be read".
bool readPrivateFile(const char* path, std::string& bytes, size_t limit, std::string* why);

// Sends a file's written data, and its folder's entry, to the device. False when it cannot.
bool syncFile(const char* path);
// Sends a file's written data (and its size) to the device, not its folder's entry.
bool syncFileData(const char* path);
// Sends everything written to the file system that holds the open file to the device: one call
// for many files written at once.
bool syncFileSystem(int fd);

// Removes what writers that died left beside `path`: this user's regular files and symbolic
// links in its folder
// named as staging files are (".<letters><pid>-<n>~"), and those named "<name>.<letters><pid>-<n>~"
// or "<name>.<letters>-<pid>-<n>" after the file, whose process no longer runs. The number
// removed.
int removeAbandonedStagingFiles(const char* path);

// Writes a new file whole at a free name (claimed exclusively, no link followed) with this mode;
// a file that cannot be written whole is removed again. False when the name is taken or the
// file cannot be written. Nothing waits for the device.
bool writeNewFile(const char* path, const void* data, size_t length, mode_t mode);

// Moves `from` to `to`, replacing a file there in one step (a link at `to` is replaced, not
// followed); across file systems `to` gets a whole copy beside it renamed over it (with the
// mode `from` has), and `from` goes only then. The new name reaches the device. False (`from`
// stays) on failure.
bool moveReplacing(const char* from, const char* to);
// Gives the file `from` the second name `to`, replacing a file there in one step; `from` keeps
// its name. Where the file system gives no second names, `to` gets a whole copy as
// moveReplacing makes one. False on failure.
bool linkReplacing(const char* from, const char* to);
// Renames `from` to `to` only when `to` is free (EEXIST otherwise).
bool renameNoReplace(const char* from, const char* to);

} // namespace os
