#pragma once
// Shortcuts as desktop-entry files written at the link path (whatever its extension):
//
//   [Desktop Entry]
//   Type=Application            Type=Link for a URL shortcut and for a document
//   Name=<link name>            the link's file name without its extension
//   Comment=<description>       when there is one
//   Exec=<program> <arguments>  Application
//   Path=<start folder>         Application, when given
//   URL=<url>                   Link; "http://" is put in front of a URL without a scheme; a
//                               document's is file:// and its path, percent-encoded
//
// A document is a target that is an existing regular file without any execute permission (by
// an absolute path): a launcher opens it with its application; its arguments and start folder
// are not written.
//
// Exec follows the desktop-entry rules, so a launcher starts the program with exactly the
// arguments meant: the program path (its '\' separators turned into '/') and each argument are
// enclosed in double quotes when they hold a blank or another reserved character, with '"', '`',
// '$' and '\' escaped by a backslash inside the quotes; '%' is written "%%". The arguments text
// is a Windows-style command line, split into arguments as platform/os/CommandLine.h says.
// Every value is then escaped as a desktop-entry string ('\' as "\\", tab, CR and LF as "\t",
// "\r", "\n"; other control characters become blanks), so no field can start a line of its own.
//
// A URL keeps its own scheme (a leading name of letters, digits, '+', '-' and '.' of two or more
// characters, then ':' and not a port number, as in "mailto:x" or "news:group"); only a URL
// without one gets "http://" ("example.com", "localhost:8080/a").
//
// Lines end in LF. The file is written beside the link path and renamed over it (a symbolic link
// at the path is replaced, never written through). Failures answer false and set the thread's
// last error.
#include <string>

namespace os {

struct ShortcutInfo {
    bool isUrl = false;
    std::string target; // program path or URL
    std::string description;
    std::string arguments; // a Windows-style command line of arguments
    std::string startFolder;
};

bool saveShortcut(const char* linkPath, const ShortcutInfo& info);

// The file's text as saveShortcut writes it (exposed for tests).
std::string shortcutText(const char* linkPath, const ShortcutInfo& info);

// One argument of an Exec value, quoted by the desktop-entry rules (before the string escape).
std::string quoteExecArgument(const std::string& argument);

} // namespace os
