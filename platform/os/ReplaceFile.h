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

// Opens the folder at `path` walking it one name at a time from the root (or the working folder),
// each relative to the folder before it, so that the folder opened is the one whose names were
// checked. A symbolic link on the way is followed on the same terms as openWriteTarget's;
// one that another user planted is refused. False with the reason in *why (and errno).
bool openFolderPath(const std::string& path, Folder& folder, std::string* why);
// openFolderPath for the folder that holds `path`, with the last name in `leaf`.
bool openFolderOf(const std::string& path, Folder& folder, std::string& leaf, std::string* why);

// Makes the folder at `path` (mode 0777 less the umask) in the folder openFolderOf finds; true as
// well when the name is taken already (as the system's own call answers), by a link only where
// openFolderPath would follow it to a folder.
bool makeFolderChecked(const std::string& path, std::string* why);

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
