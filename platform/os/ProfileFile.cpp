#include "platform/os/ProfileFile.h"

#include "platform/os/File.h"
#include "platform/os/LastError.h"
#include "platform/os/ReplaceFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

namespace os {

namespace {

constexpr const char* kByteOrderMark = "\xEF\xBB\xBF";

struct Line {
    std::string text;
    std::string end; // "\r\n", "\n", "\r" or "" (the last line without a line end)
};

// A profile file as lines, with what is needed to write back its own bytes.
struct Profile {
    bool mark = false; // starts with a UTF-8 byte-order mark
    std::vector<Line> lines;

    // The line end new lines take.
    std::string lineEnd() const {
        for (const Line& line : lines)
            if (!line.end.empty())
                return line.end;
        return "\r\n";
    }
    std::string bytes() const {
        std::string out = mark ? kByteOrderMark : "";
        for (const Line& line : lines)
            out += line.text + line.end;
        return out;
    }
    // Inserts a line before index `at`, keeping whether the file ends with a line end.
    void insert(size_t at, const std::string& text) {
        const std::string end = lineEnd();
        if (at == lines.size() && !lines.empty() && lines.back().end.empty()) {
            lines.back().end = end;
            lines.push_back({text, ""});
            return;
        }
        lines.insert(lines.begin() + static_cast<long>(at), Line{text, end});
    }
    // Erases the lines [begin, end), keeping whether the file ends with a line end.
    void erase(size_t begin, size_t end) {
        if (begin >= end)
            return;
        if (end == lines.size() && lines.back().end.empty() && begin > 0)
            lines[begin - 1].end.clear();
        lines.erase(lines.begin() + static_cast<long>(begin),
                    lines.begin() + static_cast<long>(end));
    }
};

std::string trim(const std::string& text) {
    size_t begin = text.find_first_not_of(" \t");
    if (begin == std::string::npos)
        return {};
    size_t end = text.find_last_not_of(" \t");
    return text.substr(begin, end - begin + 1);
}

// Whole names compare: a name read from the file may hold a NUL byte, and must not match the
// part of it before the NUL.
bool sameName(const std::string& a, const char* b) {
    const char* other = b ? b : "";
    return a.size() == ::strlen(other) && ::strncasecmp(a.data(), other, a.size()) == 0;
}

// Reads the file; a missing file reads as empty; false when it exists but cannot be read.
bool readProfile(const std::string& path, Profile& profile) {
    profile = Profile{};
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        setLastErrorFromErrno();
        return false;
    }
    std::string bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            setLastErrorFromErrno();
            ::close(fd);
            return false;
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    size_t pos = 0;
    if (bytes.compare(0, 3, kByteOrderMark) == 0) {
        profile.mark = true;
        pos = 3;
    }
    while (pos < bytes.size()) {
        const size_t stop = bytes.find_first_of("\r\n", pos);
        if (stop == std::string::npos) {
            profile.lines.push_back({bytes.substr(pos), ""});
            break;
        }
        const size_t endLength = bytes.compare(stop, 2, "\r\n") == 0 ? 2 : 1;
        profile.lines.push_back({bytes.substr(pos, stop - pos), bytes.substr(stop, endLength)});
        pos = stop + endLength;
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

std::string withoutQuotes(const std::string& value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// Where the first section of a name is: its header line and the line after its last line
// (the next header or the end).
struct SectionPlace {
    bool found = false;
    size_t header = 0;
    size_t end = 0;
};

SectionPlace findSection(const Profile& profile, const char* section) {
    SectionPlace place;
    for (size_t i = 0; i < profile.lines.size(); ++i) {
        std::string name;
        if (!sectionOf(profile.lines[i].text, name))
            continue;
        if (place.found) {
            place.end = i;
            return place;
        }
        if (sameName(name, section)) {
            place.found = true;
            place.header = i;
        }
    }
    place.end = profile.lines.size();
    return place;
}

// Calls visit(index, key, value) for every key line of the first section of the name.
template <typename Visit>
void forEachKey(const Profile& profile, const char* section, Visit visit) {
    const SectionPlace place = findSection(profile, section);
    if (!place.found)
        return;
    for (size_t i = place.header + 1; i < place.end; ++i) {
        std::string key, value;
        if (keyOf(profile.lines[i].text, key, value))
            visit(i, key, value);
    }
}

bool readValue(const char* file, const char* section, const char* key, std::string& value) {
    Profile profile;
    if (file == nullptr || !readProfile(toNativePath(file), profile))
        return false;
    bool found = false;
    forEachKey(profile, section, [&](size_t, const std::string& k, const std::string& v) {
        if (!found && sameName(k, key)) {
            value = v;
            found = true;
        }
    });
    return found;
}

} // namespace

bool readProfileString(const char* file, const char* section, const char* key,
                       const char* defaultValue, std::string& value) {
    std::string text;
    if (!readValue(file, section, key, text)) {
        value = defaultValue ? defaultValue : "";
        return false;
    }
    value = withoutQuotes(text);
    return true;
}

bool readProfileText(const char* file, const char* section, const char* key, std::string& text) {
    text.clear();
    return readValue(file, section, key, text);
}

std::vector<std::string> readProfileKeys(const char* file, const char* section) {
    std::vector<std::string> keys;
    Profile profile;
    if (file == nullptr || !readProfile(toNativePath(file), profile))
        return keys;
    forEachKey(profile, section,
               [&](size_t, const std::string& k, const std::string&) { keys.push_back(k); });
    return keys;
}

bool hasProfileSection(const char* file, const char* section) {
    Profile profile;
    return file != nullptr && readProfile(toNativePath(file), profile) &&
           findSection(profile, section).found;
}

bool writeProfileString(const char* file, const char* section, const char* key, const char* value) {
    if (file == nullptr || section == nullptr || key == nullptr || *key == '\0') {
        setLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const std::string path = toNativePath(file);
    Profile profile;
    if (!readProfile(path, profile))
        return false;

    const SectionPlace place = findSection(profile, section);
    bool haveKey = false;
    size_t keyLine = 0;
    size_t lastText = place.header + 1; // the line after the section's last non-blank line
    if (place.found) {
        for (size_t i = place.header + 1; i < place.end; ++i) {
            if (!trim(profile.lines[i].text).empty())
                lastText = i + 1;
            std::string k, v;
            if (!haveKey && keyOf(profile.lines[i].text, k, v) && sameName(k, key)) {
                haveKey = true;
                keyLine = i;
            }
        }
    }

    if (value == nullptr) {
        if (!haveKey)
            return true;
        profile.erase(keyLine, keyLine + 1);
    } else {
        const std::string entry = std::string(key) + "=" + value;
        if (haveKey) {
            profile.lines[keyLine].text = entry;
        } else if (place.found) {
            profile.insert(lastText, entry);
        } else {
            profile.insert(profile.lines.size(), std::string("[") + section + "]");
            profile.insert(profile.lines.size(), entry);
        }
    }
    return replaceFileContents(path, profile.bytes());
}

bool removeEmptyProfileSection(const char* file, const char* section) {
    if (file == nullptr || section == nullptr) {
        setLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const std::string path = toNativePath(file);
    Profile profile;
    if (!readProfile(path, profile))
        return false;
    const SectionPlace place = findSection(profile, section);
    if (!place.found)
        return true;
    for (size_t i = place.header + 1; i < place.end; ++i)
        if (!trim(profile.lines[i].text).empty())
            return true; // someone's lines: the section stays
    profile.erase(place.header, place.end);
    return replaceFileContents(path, profile.bytes());
}

} // namespace os
