#include "platform/os/SystemPaths.h"

#include "platform/os/File.h"
#include "platform/os/LastError.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace os {

namespace {

constexpr uint32_t kMaxPath = 260;
constexpr char kEscapeByte = static_cast<char>(0xAC);

bool copyOut(const std::string& text, char* buffer, uint32_t size) {
    if (buffer == nullptr || text.size() + 1 > size) {
        setLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return true;
}

std::string tempFileName(const std::string& folder, const char* prefix, uint32_t unique) {
    std::string name = folder;
    if (!name.empty() && name.back() != '/' && name.back() != '\\')
        name += '\\';
    name.append(prefix ? prefix : "", prefix ? strnlen(prefix, 3) : 0);
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", unique);
    name += hex;
    name += ".TMP";
    return name;
}

} // namespace

uint32_t getTempPath(uint32_t size, char* buffer) {
    const char* dir = std::getenv("TMPDIR");
    std::string path = dir && *dir ? dir : "/tmp";
    if (path.back() != '/')
        path += '/';
    if (!copyOut(path, buffer, size))
        return 0;
    return static_cast<uint32_t>(path.size());
}

uint32_t getTempFileName(const char* folder, const char* prefix, uint32_t unique, char* out) {
    if (folder == nullptr || out == nullptr) {
        setLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (unique != 0) {
        if (!copyOut(tempFileName(folder, prefix, unique), out, kMaxPath))
            return 0;
        return unique;
    }
    // Choose a free number and claim it by creating the file.
    const uint32_t start = static_cast<uint32_t>(getpid()) & 0xFFFFu;
    for (uint32_t i = 0; i < 0x10000u; ++i) {
        uint32_t n = ((start + i) & 0xFFFFu);
        if (n == 0)
            continue;
        std::string name = tempFileName(folder, prefix, n);
        if (name.size() + 1 > kMaxPath) {
            setLastError(ERROR_FILENAME_EXCED_RANGE);
            return 0;
        }
        int fd = ::open(toNativePath(name.c_str()).c_str(), O_CREAT | O_EXCL | O_WRONLY, 0644);
        if (fd >= 0) {
            ::close(fd);
            std::memcpy(out, name.c_str(), name.size() + 1);
            return n;
        }
        if (errno != EEXIST) {
            setLastErrorFromErrno();
            return 0;
        }
    }
    setLastError(ERROR_FILE_EXISTS);
    return 0;
}

namespace {

// The run folder, once made.
std::string& runFolder() {
    static std::string folder;
    return folder;
}

// The open folders this process holds against removeAbandonedRunTempFolders (shared locks on
// the folders themselves, let go when the process ends however it ends).
std::vector<std::pair<std::string, int>>& heldFolders() {
    static std::vector<std::pair<std::string, int>> held;
    return held;
}

bool hold(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_SH) != 0) {
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    heldFolders().emplace_back(folder, fd);
    return true;
}

void letGo(const std::string& folder) {
    auto& held = heldFolders();
    for (auto it = held.begin(); it != held.end(); ++it) {
        if (it->first == folder) {
            ::close(it->second);
            held.erase(it);
            return;
        }
    }
}

// Makes the folder and its missing parents, each new one with mode 0700.
bool makeFolders(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        errno = ENOTDIR;
        return false;
    }
    const size_t slash = path.find_last_of('/');
    if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash)))
        return false;
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

} // namespace

std::string runTempFolder() {
    std::string& folder = runFolder();
    if (!folder.empty())
        return folder;
    char temp[4096];
    if (getTempPath(sizeof temp, temp) == 0)
        return {};
    std::string name = toNativePath(temp) + "kitsetup-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr) {
        setLastErrorFromErrno();
        return {};
    }
    // Held before anything is put into it, so that no other run takes it for abandoned.
    if (!hold(name)) {
        setLastErrorFromErrno();
        ::rmdir(name.c_str());
        return {};
    }
    folder = name + "/";
    return folder;
}

bool holdRunTempFolder(const std::string& folder) {
    std::string path = toNativePath(folder.c_str());
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return isPrivateRunFolder(path) && hold(path);
}

int removeAbandonedRunTempFolders() {
    char temp[4096];
    if (getTempPath(sizeof temp, temp) == 0)
        return 0;
    const std::string base = toNativePath(temp);
    DIR* listing = ::opendir(base.c_str());
    if (listing == nullptr)
        return 0;
    int removed = 0;
    while (const struct dirent* entry = ::readdir(listing)) {
        const std::string path = base + entry->d_name;
        if (std::strncmp(entry->d_name, "kitsetup-", 9) != 0 || !isPrivateRunFolder(path))
            continue;
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        // A folder that a live run holds, or one still empty (its maker may not hold it yet),
        // stays. The files of an abandoned one are the run's own copies and temporary files.
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::vector<std::string> files;
            bool onlyFiles = true;
            if (DIR* inside = ::fdopendir(::dup(fd))) {
                while (const struct dirent* file = ::readdir(inside)) {
                    if (std::strcmp(file->d_name, ".") == 0 || std::strcmp(file->d_name, "..") == 0)
                        continue;
                    struct stat st {};
                    if (::fstatat(fd, file->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
                        !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode)))
                        onlyFiles = false;
                    files.push_back(file->d_name);
                }
                ::closedir(inside);
            }
            if (onlyFiles && !files.empty()) {
                for (const std::string& file : files)
                    ::unlinkat(fd, file.c_str(), 0);
                if (::rmdir(path.c_str()) == 0)
                    ++removed;
            }
        }
        ::close(fd);
    }
    ::closedir(listing);
    return removed;
}

bool removeRunTempFolder() {
    std::string& folder = runFolder();
    if (folder.empty())
        return true;
    if (::rmdir(folder.c_str()) != 0 && errno != ENOENT) {
        setLastErrorFromErrno();
        return false;
    }
    std::string path = folder;
    path.pop_back();
    letGo(path);
    folder.clear();
    return true;
}

bool isPrivateRunFolder(const std::string& folder) {
    std::string path = toNativePath(folder.c_str());
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    const size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    struct stat st {};
    return name.rfind("kitsetup-", 0) == 0 && ::lstat(path.c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool createPrivateFile(const char* path, bool exclusive) {
    if (path == nullptr) {
        setLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const int fd =
        ::open(toNativePath(path).c_str(),
               O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC), 0600);
    if (fd < 0) {
        setLastErrorFromErrno();
        return false;
    }
    ::close(fd);
    return true;
}

std::string userStateFolder(const char* program) {
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string base;
    if (state != nullptr && state[0] == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') {
            setLastError(ERROR_PATH_NOT_FOUND);
            return {};
        }
        base = std::string(home) + "/.local/state";
    }
    const std::string folder = base + "/" + (program ? program : "");
    if (!makeFolders(folder)) {
        setLastErrorFromErrno();
        return {};
    }
    return folder + "/";
}

uint32_t getModuleFileName(char* buffer, uint32_t size) {
    std::vector<char> path(4096);
    ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size() - 1);
    if (n < 0) {
        setLastErrorFromErrno();
        return 0;
    }
    if (!copyOut(std::string(path.data(), static_cast<size_t>(n)), buffer, size)) {
        if (buffer != nullptr && size > 0)
            buffer[0] = '\0';
        return 0;
    }
    return static_cast<uint32_t>(n);
}

std::string joinCommandLine(int argc, const char* const* argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        if (i > 0)
            line += ' ';
        if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) {
            line += arg;
            continue;
        }
        line += '"';
        for (char c : arg) {
            if (c == '"')
                line += kEscapeByte;
            line += c;
        }
        line += '"';
    }
    return line;
}

const char* getCommandLine() {
    static const std::string line = [] {
        std::ifstream in("/proc/self/cmdline", std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> args;
        size_t start = 0;
        while (start < bytes.size()) {
            size_t end = bytes.find('\0', start);
            if (end == std::string::npos)
                end = bytes.size();
            args.push_back(bytes.substr(start, end - start));
            start = end + 1;
        }
        std::vector<const char*> argv;
        for (const std::string& a : args)
            argv.push_back(a.c_str());
        return joinCommandLine(static_cast<int>(argv.size()), argv.data());
    }();
    return line.c_str();
}

} // namespace os
