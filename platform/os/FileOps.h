#pragma once
// Whole-file operations: copy, delete, and whether two folder paths name the same folder.
// Paths may use '\' as the separator. Failures answer false and set the thread's last error.
namespace os {

// Copies the file's bytes and permission bits to target. With failIfExists an existing target
// is refused (ERROR_FILE_EXISTS); otherwise it is replaced. The copy is written beside the
// target and renamed over it, so a failed copy leaves an existing target as it was.
bool copyFile(const char* source, const char* target, bool failIfExists);

// Deletes a file (not a folder).
bool deleteFile(const char* path);

// Removes a folder that is empty.
bool removeEmptyFolder(const char* path);

// True when both paths name one existing folder (the same device and inode), however they are
// written. Nothing is created in either folder.
bool isSameDirectory(const char* a, const char* b);

} // namespace os
