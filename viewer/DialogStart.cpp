/*
 * Puts a bare file name in the working folder, adding a slash when needed; a name with a folder,
 * or an empty working folder, is kept as given.
 */
#include "viewer/DialogStart.h"

#include <filesystem>

namespace lumascope {

std::string dialogStartName(const std::string& fileName, const std::string& currentFolder) {
    if (std::filesystem::path(fileName).has_parent_path() || currentFolder.empty())
        return fileName;
    std::string start = currentFolder;
    if (start.back() != '/')
        start += '/';
    return start + fileName;
}

} // namespace lumascope
