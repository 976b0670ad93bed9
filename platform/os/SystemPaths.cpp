#include "platform/os/SystemPaths.h"

#include "platform/os/File.h"
#include "platform/os/LastError.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>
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
