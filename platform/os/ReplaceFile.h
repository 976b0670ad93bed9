#pragma once
// Replacing a whole file so that readers see either the old bytes or the new, never a torn write.
#include <string>

namespace os {

// Writes `bytes` to a new file beside `path` (named `path` + `tempTag` + a unique number, created
// exclusively, so nothing planted under that name is followed or overwritten), gives it the old
// file's mode and owner (a new file gets 0666 less the umask), and renames it over `path`. A
// `path` that is a symbolic link is replaced at the link's target, so the link stays; a link to
// nothing is refused. On failure sets the last error, removes the temporary file, leaves `path`
// as it was and returns false.
bool replaceFileContents(const std::string& path, const std::string& bytes, const char* tempTag);

// As replaceFileContents, but for a name whose file is replaced as a whole (a shortcut): a link
// at `path` is replaced itself, never written through; its target is not touched. A regular
// file there lends its mode and owner.
bool replaceFileAtName(const std::string& path, const std::string& bytes, const char* tempTag);

} // namespace os
