#pragma once
// Where a file dialog starts: the name it is given when that holds a folder, else that name in
// the current folder (a dialog given no folder would open on the list of mount points).
#include <string>

namespace lumascope {

// currentFolder: the process's working folder.
std::string dialogStartName(const std::string& fileName, const std::string& currentFolder);

} // namespace lumascope
