/*
 * Lists running process ids by scanning /proc for entries whose names are whole positive decimal
 * numbers. It names a process's program by reading its /proc/<id>/exe link and keeping the text
 * after the last '/'. Both set the thread's last error from errno when they fail.
 */
#include "platform/os/ProcessList.h"

#include "platform/os/LastError.h"

#include <cstdlib>
#include <dirent.h>
#include <unistd.h>

namespace os {

bool enumerateProcesses(std::vector<int>& ids) {
    ids.clear();
    DIR* dir = ::opendir("/proc");
    if (dir == nullptr) {
        setLastErrorFromErrno();
        return false;
    }
    while (dirent* entry = ::readdir(dir)) {
        char* end = nullptr;
        long id = std::strtol(entry->d_name, &end, 10);
        // "self" leaves end at the name's start and "12x" leaves it on 'x', so only names that
        // parse whole are kept.
        if (end != entry->d_name && *end == '\0' && id > 0)
            ids.push_back(static_cast<int>(id));
    }
    ::closedir(dir);
    return true;
}

bool processModuleBaseName(int id, std::string& name) {
    char target[4096];
    const std::string link = "/proc/" + std::to_string(id) + "/exe";
    ssize_t n = ::readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) {
        setLastErrorFromErrno();
        return false;
    }
    std::string path(target, static_cast<size_t>(n));
    // A program file replaced while it runs reads as "<path> (deleted)".
    const std::string deleted = " (deleted)";
    if (path.size() > deleted.size() &&
        path.compare(path.size() - deleted.size(), deleted.size(), deleted) == 0)
        path.resize(path.size() - deleted.size());
    size_t slash = path.rfind('/');
    name = slash == std::string::npos ? path : path.substr(slash + 1);
    return true;
}

} // namespace os
