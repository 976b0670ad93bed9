#include "platform/os/ProfileFile.h"

#include "platform/os/File.h"
#include "platform/os/LastError.h"
#include "platform/os/ReplaceFile.h"

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <strings.h>
#include <unistd.h>

namespace os {

namespace {

std::string trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

bool sameName(const std::string& a, const char* b) {
    return ::strcasecmp(a.c_str(), b ? b : "") == 0;
}

// The file's lines without their line ends; false when it exists but cannot be read.
bool readLines(const std::string& path, std::vector<std::string>& lines) {
    lines.clear();
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        if (::access(path.c_str(), F_OK) != 0 && errno == ENOENT)
            return true; // a missing file reads as empty
        setLastErrorFromErrno();
        return false;
    }
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    if (in.bad()) {
        setLastError(ERROR_GEN_FAILURE);
        return false;
    }
    return true;
}

// Whether the line is a section header; its name when it is.
bool sectionOf(const std::string& line, std::string& name) {
    std::string t = trim(line);
    if (t.size() < 2 || t.front() != '[')
        return false;
    size_t close = t.find(']');
    if (close == std::string::npos)
        return false;
    name = trim(t.substr(1, close - 1));
    return true;
}

// Whether the line is a key line; its key and value when it is.
bool keyOf(const std::string& line, std::string& key, std::string& value) {
    std::string t = trim(line);
    if (t.empty() || t[0] == ';')
        return false;
    size_t eq = t.find('=');
    if (eq == std::string::npos)
        return false;
    key = trim(t.substr(0, eq));
    value = trim(t.substr(eq + 1));
    return !key.empty();
}

// Calls visit(index, key, value) for every key line of the section.
template <typename Visit>
void forEachKey(const std::vector<std::string>& lines, const char* section, Visit visit) {
    bool inSection = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string name;
        if (sectionOf(lines[i], name)) {
            inSection = sameName(name, section);
            continue;
        }
        std::string key, value;
        if (inSection && keyOf(lines[i], key, value))
            visit(i, key, value);
    }
}

} // namespace

bool readProfileString(const char* file, const char* section, const char* key,
                       const char* defaultValue, std::string& value) {
    value = defaultValue ? defaultValue : "";
    std::vector<std::string> lines;
    if (file == nullptr || !readLines(toNativePath(file), lines))
        return false;
    bool found = false;
    forEachKey(lines, section, [&](size_t, const std::string& k, const std::string& v) {
        if (!found && sameName(k, key)) {
            value = v;
            found = true;
        }
    });
    return found;
}

std::vector<std::string> readProfileKeys(const char* file, const char* section) {
    std::vector<std::string> keys;
    std::vector<std::string> lines;
    if (file == nullptr || !readLines(toNativePath(file), lines))
        return keys;
    forEachKey(lines, section,
               [&](size_t, const std::string& k, const std::string&) { keys.push_back(k); });
    return keys;
}

bool writeProfileString(const char* file, const char* section, const char* key, const char* value) {
    if (file == nullptr || section == nullptr || key == nullptr || *key == '\0') {
        setLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const std::string path = toNativePath(file);
    std::vector<std::string> lines;
    if (!readLines(path, lines))
        return false;

    // Where the section is, its last line and the key's line.
    bool haveSection = false;
    size_t sectionEnd = 0; // the index after the section's last non-blank line
    bool inSection = false;
    bool haveKey = false;
    size_t keyLine = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string name;
        if (sectionOf(lines[i], name)) {
            inSection = sameName(name, section) && !haveSection;
            if (inSection) {
                haveSection = true;
                sectionEnd = i + 1;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (!trim(lines[i]).empty())
            sectionEnd = i + 1;
        std::string k, v;
        if (!haveKey && keyOf(lines[i], k, v) && sameName(k, key)) {
            haveKey = true;
            keyLine = i;
        }
    }

    if (value == nullptr) {
        if (!haveKey)
            return true;
        lines.erase(lines.begin() + static_cast<long>(keyLine));
    } else {
        const std::string entry = std::string(key) + "=" + value;
        if (haveKey)
            lines[keyLine] = entry;
        else if (haveSection)
            lines.insert(lines.begin() + static_cast<long>(sectionEnd), entry);
        else {
            lines.push_back(std::string("[") + section + "]");
            lines.push_back(entry);
        }
    }

    std::string bytes;
    for (const std::string& line : lines)
        bytes += line + "\r\n";
    return replaceFileContents(path, bytes, ".qkini-");
}

} // namespace os
