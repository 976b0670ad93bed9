#include "platform/os/Shortcut.h"

#include "platform/os/CommandLine.h"
#include "platform/os/File.h"
#include "platform/os/LastError.h"
#include "platform/os/ReplaceFile.h"

#include <cctype>
#include <cstdio>
#include <sys/stat.h>

namespace os {

namespace {

// A desktop-entry string value on one line.
std::string escapedValue(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) ? ' ' : c;
        }
    }
    return out;
}

std::string linkName(const char* linkPath) {
    std::string path = linkPath ? linkPath : "";
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name;
}

// Whether the URL starts with a scheme of its own. One letter is a drive ("C:\x"); digits after
// the colon are a port ("localhost:8080").
bool hasScheme(const std::string& url) {
    size_t i = 0;
    if (url.empty() || !std::isalpha(static_cast<unsigned char>(url[0])))
        return false;
    while (i < url.size() && (std::isalnum(static_cast<unsigned char>(url[i])) || url[i] == '+' ||
                              url[i] == '-' || url[i] == '.'))
        ++i;
    if (i < 2 || i >= url.size() || url[i] != ':')
        return false;
    return i + 1 == url.size() || !std::isdigit(static_cast<unsigned char>(url[i + 1]));
}

// A file that exists and that no one may run: a document, which a launcher opens with the
// application for it rather than runs.
bool isDocument(const std::string& target) {
    const std::string path = toNativePath(target.c_str());
    struct stat st {};
    return !path.empty() && path[0] == '/' && ::stat(path.c_str(), &st) == 0 &&
           S_ISREG(st.st_mode) && (st.st_mode & 0111) == 0;
}

// The file: URL of an absolute path, every byte other than the unreserved ones and '/'
// percent-encoded.
std::string fileUrl(const std::string& path) {
    std::string url = "file://";
    for (const char c : path) {
        const unsigned char b = static_cast<unsigned char>(c);
        if (std::isalnum(b) || c == '/' || c == '-' || c == '.' || c == '_' || c == '~') {
            url += c;
        } else {
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", b);
            url += escaped;
        }
    }
    return url;
}

std::string execLine(const ShortcutInfo& info) {
    std::string exec = quoteExecArgument(toNativePath(info.target.c_str()));
    // The arguments text is split behind a stand-in program name.
    std::string line = "x ";
    line += info.arguments;
    std::vector<std::string> arguments = splitCommandLine(line.c_str());
    for (size_t i = 1; i < arguments.size(); ++i) {
        exec += ' ';
        exec += quoteExecArgument(arguments[i]);
    }
    return exec;
}

} // namespace

std::string quoteExecArgument(const std::string& argument) {
    // The characters the desktop-entry rules reserve, and CR.
    static const char kReserved[] = " \t\n\r\"'\\><~|&;$*?#()`";
    std::string percent;
    for (char c : argument)
        percent += c == '%' ? std::string("%%") : std::string(1, c);
    if (!argument.empty() && argument.find_first_of(kReserved) == std::string::npos)
        return percent;
    std::string quoted = "\"";
    for (char c : percent) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string shortcutText(const char* linkPath, const ShortcutInfo& info) {
    const bool document = !info.isUrl && isDocument(info.target);
    std::string text = "[Desktop Entry]\n";
    text += info.isUrl || document ? "Type=Link\n" : "Type=Application\n";
    // A launcher shows the link by its name, as the system's shell does; the description is
    // the text shown beside it.
    text += "Name=" + escapedValue(linkName(linkPath)) + "\n";
    if (!info.description.empty())
        text += "Comment=" + escapedValue(info.description) + "\n";
    if (info.isUrl) {
        const std::string url = hasScheme(info.target) ? info.target : "http://" + info.target;
        text += "URL=" + escapedValue(url) + "\n";
    } else if (document) {
        text += "URL=" + escapedValue(fileUrl(toNativePath(info.target.c_str()))) + "\n";
    } else {
        text += "Exec=" + escapedValue(execLine(info)) + "\n";
        if (!info.startFolder.empty())
            text += "Path=" + escapedValue(toNativePath(info.startFolder.c_str())) + "\n";
    }
    return text;
}

bool saveShortcut(const char* linkPath, const ShortcutInfo& info) {
    if (linkPath == nullptr || *linkPath == '\0') {
        setLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    const std::string path = toNativePath(linkPath);
    const std::string text = shortcutText(linkPath, info);
    return replaceFileAtName(path, text);
}

} // namespace os
