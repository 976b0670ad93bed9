#include "platform/os/Shortcut.h"

#include "platform/os/File.h"
#include "platform/os/LastError.h"
#include "platform/os/ReplaceFile.h"

namespace os {

namespace {

std::string field(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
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

} // namespace

std::string shortcutText(const char* linkPath, const ShortcutInfo& info) {
    std::string text = "[Desktop Entry]\n";
    text += info.isUrl ? "Type=Link\n" : "Type=Application\n";
    text +=
        "Name=" + field(info.description.empty() ? linkName(linkPath) : info.description) + "\n";
    if (info.isUrl) {
        std::string url = info.target;
        if (url.find("://") == std::string::npos)
            url = "http://" + url;
        text += "URL=" + field(url) + "\n";
    } else {
        std::string exec = info.target.find_first_of(" \t") == std::string::npos
                               ? info.target
                               : "\"" + info.target + "\"";
        if (!info.arguments.empty())
            exec += " " + info.arguments;
        text += "Exec=" + field(exec) + "\n";
        if (!info.startFolder.empty())
            text += "Path=" + field(info.startFolder) + "\n";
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
    return replaceFileContents(path, text, ".qklnk-");
}

} // namespace os
