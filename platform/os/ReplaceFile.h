#pragma once
// Replacing a whole file so that readers see either the old bytes or the new, never a torn write.
#include <string>

namespace os {

// Writes `bytes` to a temporary file beside `path` (named `path` + `tempTag` + the process id) and
// renames it over `path`. On failure sets the last error from errno, removes the temporary file,
// leaves `path` as it was and returns false.
bool replaceFileContents(const std::string& path, const std::string& bytes, const char* tempTag);

} // namespace os
