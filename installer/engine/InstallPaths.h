#pragma once
// The file-system changes of an installation and of its undo: chains of directories, deleting
// installed files, removing the directories again, and moving the finished action log and backup
// file into place. Paths are the system's texts (either separator); none of these log anything.
#include <string>

// Creates every missing directory of the path that is followed by a separator (so a path must end
// with one to create its last component); a directory made here is never writable by its group
// or others, whatever the umask, since what the uninstall runs and reads lies in them. The first
// three characters are never looked at: they hold a drive prefix such as "C:\"; a path of 3
// characters or fewer is left alone. The path is worked on in a copy of 256 bytes (longer paths
// fail). 0, or -1 at the first directory that cannot be created; *levels receives the number of
// directories created, also on failure.
int createDirectories(const char* path, int* levels);

// Counts the directories createDirectories would create for the path, creating nothing. False
// when the path does not fit its 256-byte copy.
bool countMissingDirectories(const char* path, int* missing);

// The paths an uninstall acts on, and so the only ones an installation may change: absolute
// (beginning with a separator), without a ".." component and without control characters. The
// log is text that anybody could have written; a relative path would name another file in the
// uninstall's working folder.
bool isUndoablePath(const char* path);

// Deletes a file (never a directory): true when it was there and is gone.
bool deleteFile(const char* path);

// Removes an empty directory: true when it was there and is gone.
bool removeEmptyDirectory(const char* path);

// The longest leading part of the path, ending in a separator, that names an existing
// directory (scanned as createDirectories scans); empty when there is none. After a failed
// createDirectories it is the innermost directory that was created.
std::string existingDirectoryPart(const char* path);

// Where a text read as a path (a variable's value) starts with '/' and one of its names holds a
// '\\' that names an existing file or folder as it stands (a legal name here), the path up to
// and with that name: the installer would take the '\\' for a separator and install beside it.
// Empty otherwise.
std::string nameWithBackslash(const char* path);
