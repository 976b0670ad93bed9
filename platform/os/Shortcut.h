#pragma once
// Shortcuts as desktop-entry files written at the link path (whatever its extension):
//
//   [Desktop Entry]
//   Type=Application            Type=Link for a URL shortcut
//   Name=<description>          the link's file name without its extension when empty
//   Exec=<target> <arguments>   Application; the target quoted when it holds a blank
//   Path=<start folder>         Application, when given
//   URL=<url>                   Link; "http://" is put in front of a URL without "://"
//
// Lines end in LF; control characters in the fields are written as blanks, so a field cannot
// start a line of its own. The file is written beside the link and renamed over it. Failures
// answer false and set the thread's last error.
#include <string>

namespace os {

struct ShortcutInfo {
    bool isUrl = false;
    std::string target; // program path or URL
    std::string description;
    std::string arguments;
    std::string startFolder;
};

bool saveShortcut(const char* linkPath, const ShortcutInfo& info);

// The file's text as saveShortcut writes it (exposed for tests).
std::string shortcutText(const char* linkPath, const ShortcutInfo& info);

} // namespace os
