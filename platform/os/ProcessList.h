#pragma once
// The running processes, read from /proc.
#include <string>
#include <vector>

namespace os {

// The ids of the running processes; false when /proc cannot be read.
bool enumerateProcesses(std::vector<int>& ids);

// The base name of the process's program file (the last component of /proc/<id>/exe); false
// when the process cannot be queried (it ended, or belongs to another user).
bool processModuleBaseName(int id, std::string& name);

} // namespace os
