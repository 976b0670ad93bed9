/*
 * Validates logged paths and performs the single file-system steps of installation and undo:
 * creating or counting directory chains, deleting one file or one empty directory, and probing
 * existing prefixes and backslash-bearing names. createDirectories, countMissingDirectories and
 * existingDirectoryPart scan a path the same way, from its fourth character, stopping at each '/'
 * or '\\', so their counts and prefixes agree for one path. No state is kept between calls.
 */
#include "installer/engine/InstallPaths.h"

#include "installer/engine/FileUtils.h"
#include "platform/os/File.h"
#include "platform/os/Folder.h"

#include <cstring>
#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

bool isUndoablePath(const char* path) {
    auto isSeparator = [](char c) { return c == '\\' || c == '/'; };
    if (path == nullptr || !isSeparator(path[0]))
        return false;
    // component marks where the current name starts; at each separator or at the end that name is
    // p - component long, so "/a/../b" fails while "/a/..b" and "/a/.../" pass.
    const char* component = path;
    for (const char* p = path;; ++p) {
        if (*p != '\0' && (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F))
            return false;
        if (*p == '\0' || isSeparator(*p)) {
            if (p - component == 2 && component[0] == '.' && component[1] == '.')
                return false;
            if (*p == '\0')
                return true;
            component = p + 1;
        }
    }
}

int createDirectories(const char* path, int* levels) {
    if (levels)
        *levels = 0;
    if (path == nullptr)
        return -1;
    char copy[256];
    const size_t length = std::strlen(path);
    if (length >= sizeof copy)
        return -1;
    std::memcpy(copy, path, length + 1);
    // A path such as "C:\" has nothing past its prefix to create, so it succeeds with *levels at
    // 0.
    if (length <= 3)
        return 0;
    int created = 0;
    for (size_t i = 3; i < length; ++i) {
        if (copy[i] != '/' && copy[i] != '\\')
            continue;
        // Cutting the copy at the separator leaves the prefix naming one directory: "C:\a\b\"
        // gives "C:\a" and then "C:\a\b", and a name after the last separator is never created.
        copy[i] = '\0';
        if (!pathExists(copy)) {
            if (!createDirectory(copy)) {
                if (levels)
                    *levels = created;
                return -1;
            }
            ++created;
            std::error_code ignored;
            fs::permissions(os::toNativePath(copy),
                            fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove, ignored);
        }
        copy[i] = '\\';
    }
    if (levels)
        *levels = created;
    return 0;
}

bool countMissingDirectories(const char* path, int* missing) {
    if (missing)
        *missing = 0;
    if (path == nullptr || std::strlen(path) >= 256)
        return false;
    const std::string copy(path);
    int count = 0;
    bool gone = false; // below a missing directory everything is missing
    for (size_t i = 3; i < copy.size(); ++i) {
        if (copy[i] != '/' && copy[i] != '\\')
            continue;
        // For "C:\a\b\c\" with only "C:\a" present, "C:\a\b" is the first miss and "C:\a\b\c" is
        // then counted without a lookup, giving 2.
        if (gone || !pathExists(copy.substr(0, i).c_str())) {
            gone = true;
            ++count;
        }
    }
    if (missing)
        *missing = count;
    return true;
}

bool deleteFile(const char* path) {
    if (path == nullptr || *path == '\0')
        return false;
    const fs::path native = os::toNativePath(path);
    std::error_code ec;
    // symlink_status does not follow links, so a link to a directory is removed as a link while a
    // real directory is refused; remove answers false when nothing was there.
    if (fs::is_directory(fs::symlink_status(native, ec)))
        return false;
    return fs::remove(native, ec) && !ec;
}

bool removeEmptyDirectory(const char* path) {
    if (path == nullptr || *path == '\0')
        return false;
    const fs::path native = os::toNativePath(path);
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(native, ec)))
        return false;
    // A directory that still holds entries makes remove fail with ec set, so the answer is false
    // and it stays.
    return fs::remove(native, ec) && !ec;
}

std::string existingDirectoryPart(const char* path) {
    std::string found;
    if (path == nullptr)
        return found;
    std::string prefix(path);
    for (size_t i = 3; i < prefix.size(); ++i) {
        if (prefix[i] != '/' && prefix[i] != '\\')
            continue;
        std::error_code ec;
        // The scan stops at the first prefix that is not a directory: for "C:\x\y\z" with only
        // "C:\x" present the result is "C:\x\".
        if (!fs::is_directory(os::toNativePath(prefix.substr(0, i).c_str()), ec))
            break;
        found = prefix.substr(0, i + 1);
    }
    return found;
}

std::string nameWithBackslash(const char* path) {
    const std::string text = path ? path : "";
    if (text.empty() || text[0] != '/' || text.find('\\') == std::string::npos)
        return {};
    // The names as the system would see them if '\\' were no separator.
    size_t start = 1;
    // Only '/' separates names here: in "/opt/a\b/c" the name "a\b" is looked up in "/opt/". Only
    // the first name holding a backslash is checked; a miss gives the empty result.
    while (start < text.size()) {
        size_t end = text.find('/', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string name = text.substr(start, end - start);
        if (name.find('\\') != std::string::npos) {
            // The name is looked up as it stands, in the folder that holds it.
            os::Folder folder;
            if (folder.open(text.substr(0, start)) && folder.factsAt(name).exists)
                return text.substr(0, end);
            return {};
        }
        start = end + 1;
    }
    return {};
}
