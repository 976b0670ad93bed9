#include "platform/os/SystemPaths.h"

#include "platform/os/CommandLine.h"
#include "platform/os/File.h"
#include "platform/os/LastError.h"
#include "platform/os/PrivateFolder.h"
#include "platform/os/StagedFile.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <memory>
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
std::vector<std::pair<std::string, std::unique_ptr<Folder>>>& heldFolders() {
    static std::vector<std::pair<std::string, std::unique_ptr<Folder>>> held;
    return held;
}

// Opens the folder once (no link followed), checks there that it is this user's alone, and
// holds it.
bool hold(const std::string& folder) {
    auto open = std::make_unique<Folder>();
    if (!open->open(folder, false))
        return false;
    const Facts facts = open->facts();
    if (!facts.ownedByMe() || (facts.mode & 077) != 0) {
        errno = EACCES;
        return false;
    }
    if (::flock(open->descriptor(), LOCK_SH) != 0)
        return false;
    heldFolders().emplace_back(folder, std::move(open));
    return true;
}

void letGo(const std::string& folder) {
    auto& held = heldFolders();
    for (auto it = held.begin(); it != held.end(); ++it) {
        if (it->first == folder) {
            held.erase(it);
            return;
        }
    }
}

} // namespace

std::string runTempFolder(std::string* problem) {
    std::string& folder = runFolder();
    if (!folder.empty())
        return folder;
    auto refuse = [&](const std::string& why) {
        if (problem)
            *problem = why;
        setLastErrorFromErrno();
        return std::string();
    };
    char temp[4096];
    if (getTempPath(sizeof temp, temp) == 0)
        return refuse("the temporary folder's name is too long");
    // Another user who may rename what is in the temporary folder could put a folder of theirs
    // where this run's private one was made.
    Folder shared;
    if (!shared.open(toNativePath(temp)))
        return refuse(std::string("cannot open the temporary folder ") + temp);
    if (!keepsMyNames(shared.facts())) {
        errno = EACCES;
        return refuse(std::string("other users can write the temporary folder ") + temp +
                      " and it is not sticky");
    }
    std::string name = toNativePath(temp) + "kitsetup-XXXXXX";
    if (::mkdtemp(name.data()) == nullptr)
        return refuse("cannot make a private folder in " + toNativePath(temp));
    // Held before anything is put into it, so that no other run takes it for abandoned.
    if (!hold(name)) {
        const int saved = errno;
        ::rmdir(name.c_str());
        errno = saved;
        return refuse("cannot hold the private folder " + name);
    }
    folder = name + "/";
    return folder;
}

bool copyIntoRunTempFolder(int source, const char* leaf) {
    const std::string& folder = runFolder();
    const Folder* held = nullptr;
    for (const auto& [path, fd] : heldFolders())
        if (!folder.empty() && path + "/" == folder)
            held = fd.get();
    if (held == nullptr || source < 0 || leaf == nullptr) {
        setLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    const Facts facts = factsOf(source);
    StagedFile copy;
    const bool ok = facts.isRegular && copy.beginIn(*held, leaf) &&
                    copy.copyFromDescriptor(source) && copy.commitNew(facts.mode & 0777);
    if (!ok)
        setLastError(facts.isRegular ? errorFromErrno(errno) : ERROR_ACCESS_DENIED);
    return ok;
}

bool copyIntoRunTempFolder(const char* source, const char* leaf) {
    const int in = source == nullptr
                       ? -1
                       : ::open(toNativePath(source).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (in < 0) {
        setLastErrorFromErrno();
        return false;
    }
    const bool ok = copyIntoRunTempFolder(in, leaf);
    ::close(in);
    return ok;
}

int openModuleFile(const char* path) {
    // The system's name for the running program's file is that very file, whatever its name
    // has been given to since it was started.
    const std::string name = path != nullptr ? toNativePath(path) : std::string("/proc/self/exe");
    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        setLastErrorFromErrno();
    return fd;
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
    // Not blocking: a pipe planted at the name must not hold the program, and is refused.
    const int fd = ::open(
        toNativePath(path).c_str(),
        O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (exclusive ? O_EXCL : 0), 0600);
    if (fd < 0) {
        setLastErrorFromErrno();
        return false;
    }
    const Facts facts = factsOf(fd);
    const bool usable =
        facts.isRegular && facts.ownedByMe() && (exclusive || ::ftruncate(fd, 0) == 0);
    if (!usable)
        setLastError(ERROR_ACCESS_DENIED);
    ::close(fd);
    return usable;
}

std::string userStateFolder(const char* program, std::string* problem) {
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string base;
    if (state != nullptr && state[0] == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/') {
            if (problem)
                *problem = "no home folder to keep it in";
            setLastError(ERROR_PATH_NOT_FOUND);
            return {};
        }
        base = std::string(home) + "/.local/state";
    }
    Folder folder;
    if (!openPrivateLevels(base, {program ? program : ""}, folder, problem)) {
        setLastError(ERROR_ACCESS_DENIED);
        return {};
    }
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base + "/" + (program ? program : "") + "/";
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

namespace {

// A value as the option reader gives it back: the escape byte goes before a double quote,
// before a 0xAC that is not part of a well-formed UTF-8 character (the reader would remove it),
// and before a lead byte that does not start one (a 0xAC after it could complete a character,
// and would then be text instead of an escape). Whole characters stay as they are.
std::string escapedValue(const std::string& value) {
    std::string out;
    for (size_t i = 0; i < value.size();) {
        const size_t character = utf8CharacterAt(value, i);
        if (character != 0) {
            out.append(value, i, character);
            i += character;
            continue;
        }
        const unsigned char c = static_cast<unsigned char>(value[i]);
        if (c == '"' || c == 0xAC || (c >= 0xC2 && c <= 0xF4))
            out += kEscapeByte;
        out += value[i++];
    }
    return out;
}

// The name part of a token (up to and with its first '='), a double quote in it escaped.
std::string escapedName(const std::string& name) {
    std::string out;
    for (char c : name) {
        if (c == '"')
            out += kEscapeByte;
        out += c;
    }
    return out;
}

} // namespace

std::string joinCommandLine(int argc, const char* const* argv) {
    std::string line;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i] ? argv[i] : "";
        if (i > 0)
            line += ' ';
        const bool blanks = arg.empty() || arg.find_first_of(" \t\"") != std::string::npos;
        if (i == 0) {
            // The reader passes over the program up to its closing quote, escapes and all.
            line += blanks ? '"' + arg + '"' : arg;
            continue;
        }
        const size_t equals = arg.find('=');
        const std::string name =
            arg.substr(0, equals == std::string::npos ? arg.size() : equals + 1);
        const std::string value = equals == std::string::npos ? "" : arg.substr(equals + 1);
        // The reader passes over blanks and '=' after a token's '=', and takes the next word for
        // an empty value: such a value is quoted on its own.
        if (equals != std::string::npos && (value.empty() || value[0] == ' ' || value[0] == '=')) {
            line += escapedName(name) + '"' + escapedValue(value) + '"';
            continue;
        }
        const std::string text = escapedName(name) + escapedValue(value);
        line += blanks ? '"' + text + '"' : text;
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
