#pragma once
// Replacing a whole file so that readers see either the old bytes or the new, never a torn write
// (through platform/os/StagedFile.h), and the one rule for writing through a symbolic link.
#include "platform/os/Folder.h"

#include <string>

namespace os {

// Finds the file a write to `path` replaces: `path` itself, or, where it is a symbolic link,
// the file the link leads to (links read relative to their own folders, each hop checked). A
// link is followed only where this user made it or where its folder is one that only its owner
// (this user or the system's) can write: a link that another user planted in a shared folder is
// refused, as is a link to nothing unless `allowMissing`. On success `folder` holds the folder
// of the file and `leaf` its name there; otherwise false with the reason in *why (and errno).
bool openWriteTarget(const std::string& path, bool allowMissing, Folder& folder, std::string& leaf,
                     std::string* why);

// Writes `bytes` to a new file beside the file `path` names (openWriteTarget), gives it the old
// file's mode and owner (a new file gets 0666 less the umask; an owner the system will not let
// this user give stays this user's), and renames it over that file. On failure sets the last
// error, leaves the file as it was and returns false.
bool replaceFileContents(const std::string& path, const std::string& bytes);

// As replaceFileContents, but for a name whose file is replaced as a whole (a shortcut): a link
// at `path` is replaced itself, never written through; its target is not touched. A regular
// file there lends its mode and owner.
bool replaceFileAtName(const std::string& path, const std::string& bytes);

} // namespace os
