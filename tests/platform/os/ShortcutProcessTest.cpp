/*
 * Saves shortcuts through os::saveShortcut and os::shortcutText and checks the desktop-entry text
 * they produce, comparing whole files, single lines or substrings. When desktop-file-validate is
 * found on PATH, two of the tests also run it on the written entries and expect exit code 0; one
 * helper finds the checker and the other spawns it with its output sent to a file beside the
 * entry. A last test checks that the process list holds this process and names it by its program
 * name.
 */
#include "platform/os/ProcessList.h"
#include "platform/os/Shortcut.h"

#include "TempDir.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawn takes the environment explicitly, so the child gets this process's own.
extern char** environ;

namespace {

// The desktop-entry checker of the system, or empty when it is not installed.
std::string desktopFileValidator() {
    const char* path = std::getenv("PATH");
    // With PATH unset the search falls back to these two folders.
    std::string dirs = path ? path : "/usr/bin:/bin";
    size_t start = 0;
    // The `<=` lets the segment after the last colon be tried: for "/a:/b" the loop tries "/a"
    // (end 2), then "/b" (start 3, end 5), and stops at start 6.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos)
            end = dirs.size();
        const std::string candidate = dirs.substr(start, end - start) + "/desktop-file-validate";
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        start = end + 1;
    }
    return {};
}

// Runs the checker on the file; its exit code, its output in *output.
int validate(const std::string& validator, const std::string& file, std::string* output) {
    const std::string out = file + ".out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Duplicating 1 onto 2 sends stderr to the same file, so both streams reach *output together.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    const char* argv[] = {validator.c_str(), file.c_str(), nullptr};
    pid_t pid = 0;
    // posix_spawn does not search PATH, so the full path from desktopFileValidator is needed; the
    // const_cast only fits argv to the char* const* parameter.
    const int rc = posix_spawn(&pid, validator.c_str(), &actions, nullptr,
                               const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // -1000 for a failed spawn and -1001 for a child that did not exit normally lie outside
    // 0..255, so neither can be mistaken for an exit code.
    if (rc != 0)
        return -1000;
    int status = 0;
    ::waitpid(pid, &status, 0);
    *output = qktest::readFile(out);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1001;
}

// Exec and URL values by the desktop-entry rules, each file accepted by the system's checker:
// '%', '"', '$', '`' and '\' are escaped (a launcher would expand or split them raw), and a URL
// with a scheme of its own keeps it ("mailto:x", never "http://mailto:x").
TEST(Shortcut, ExecAndUrlFollowTheDesktopEntryRules) {
    struct Case {
        bool isUrl;
        const char* target;
        const char* arguments;
        const char* line; // the Exec or URL line expected
    };
    // The expected lines are C++ literals: the source text "\"\\\\$HOME\"" is written to the file
    // as "\\$HOME" inside double quotes, and a Windows-style target such as C:\P\kitsetup is
    // expected with forward slashes.
    const Case cases[] = {
        {false, "/opt/tool", "-x 1", "Exec=/opt/tool -x 1"},
        {false, "/opt/My App/run", "", "Exec=\"/opt/My App/run\""},
        {false, "C:\\P\\kitsetup", "", "Exec=C:/P/kitsetup"},
        {false, "/opt/tool", "100%", "Exec=/opt/tool 100%%"},
        {false, "/opt/tool", "\"a b\" $HOME `id`",
         "Exec=/opt/tool \"a b\" \"\\\\$HOME\" \"\\\\`id\\\\`\""},
        {false, "/opt/tool", "-uninstall=\"C:\\P\\install.log\" -uninstallApp=\"Tiny Kit\"",
         "Exec=/opt/tool \"-uninstall=C:\\\\\\\\P\\\\\\\\install.log\" \"-uninstallApp=Tiny Kit\""},
        {false, "/opt/tool", "say\\\"hi\\\"", "Exec=/opt/tool \"say\\\\\"hi\\\\\"\""},
        {false, "/opt/$x%", "", "Exec=\"/opt/\\\\$x%%\""},
        {true, "mailto:x@example.com", "", "URL=mailto:x@example.com"},
        {true, "news:comp.lang", "", "URL=news:comp.lang"},
        {true, "https://a.example/x", "", "URL=https://a.example/x"},
        {true, "www.example.com", "", "URL=http://www.example.com"},
        {true, "localhost:8080/a", "", "URL=http://localhost:8080/a"},
        {true, "www.example.com/a\\b\nc", "", "URL=http://www.example.com/a\\\\b\\nc"},
    };
    qktest::TempDir dir;
    const std::string validator = desktopFileValidator();
    // Without the checker only the text is compared; a note goes to stderr instead of skipping the
    // test.
    if (validator.empty())
        std::fprintf(stderr, "desktop-file-validate is not installed: entries not validated\n");
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.target + std::string(" ") + c.arguments);
        os::ShortcutInfo info;
        info.isUrl = c.isUrl;
        info.target = c.target;
        info.arguments = c.arguments;
        info.description = "Entry";
        // The running index gives each case its own file.
        const std::string file = dir.file("case" + std::to_string(index++) + ".desktop");
        ASSERT_TRUE(os::saveShortcut(file.c_str(), info));
        const std::string text = qktest::readFile(file);
        // The newlines on both sides match the whole line, so "Exec=/opt/tool" cannot pass for
        // "Exec=/opt/tool -x 1".
        EXPECT_NE(text.find(std::string("\n") + c.line + "\n"), std::string::npos) << text;
        std::string output;
        if (!validator.empty()) {
            EXPECT_EQ(validate(validator, file, &output), 0) << text << output;
        }
    }
}

TEST(Shortcut, WritesDesktopEntryAtLinkPath) {
    qktest::TempDir dir;
    os::ShortcutInfo app;
    app.target = "/opt/My App/run";
    app.description = "My App";
    app.arguments = "-x 1";
    app.startFolder = "/opt/My App";
    // The backslash before App.lnk is expected to act as a folder separator, since the file is
    // read back as dir.file("App.lnk").
    const std::string link = dir.path() + "\\App.lnk";
    ASSERT_TRUE(os::saveShortcut(link.c_str(), app));
    // Name is the link's file name without its extension, and Path comes from startFolder.
    EXPECT_EQ(qktest::readFile(dir.file("App.lnk")),
              "[Desktop Entry]\nType=Application\nName=App\nComment=My App\n"
              "Exec=\"/opt/My App/run\" -x 1\nPath=/opt/My App\n");

    os::ShortcutInfo url;
    url.isUrl = true;
    url.target = "www.example.com/a\nb";
    // shortcutText builds the text without writing a file; the newline in the target is expected
    // as the two characters \n.
    EXPECT_EQ(os::shortcutText("C:\\Links\\Site.url", url),
              "[Desktop Entry]\nType=Link\nName=Site\nURL=http://www.example.com/a\\nb\n");
    url.target = "ftp://x";
    EXPECT_NE(os::shortcutText("s.url", url).find("URL=ftp://x\n"), std::string::npos);

    EXPECT_FALSE(os::saveShortcut(dir.file("no/such/x.lnk").c_str(), app));
    // A missing folder and an empty path both make saving fail.
    EXPECT_FALSE(os::saveShortcut("", app));
}

// A document is opened, not run: a link to its file: URL, which the system's checker accepts;
// a program (any execute bit) or a name that is not there yet stays an application.
TEST(Shortcut, ADocumentGetsALinkToItsFile) {
    qktest::TempDir dir;
    const std::string folder = dir.file("my docs");
    std::filesystem::create_directories(folder);
    qktest::writeFile(folder + "/read me #1.txt", "text");
    qktest::writeFile(folder + "/tool.sh", "#!/bin/sh\n");
    ::chmod((folder + "/tool.sh").c_str(), 0744);
    os::ShortcutInfo document;
    document.target = folder + "\\read me #1.txt";
    document.arguments = "-x";
    document.startFolder = folder;
    const std::string link = dir.file("Read me.desktop");
    ASSERT_TRUE(os::saveShortcut(link.c_str(), document));
    std::string url = "file://";
    // Only spaces are percent-encoded in the folder part of the expected URL; in the file name '#'
    // becomes %23.
    for (const char c : folder)
        url += c == ' ' ? std::string("%20") : std::string(1, c);
    EXPECT_EQ(qktest::readFile(link),
              "[Desktop Entry]\nType=Link\nName=Read me\nURL=" + url + "/read%20me%20%231.txt\n");
    const std::string validator = desktopFileValidator();
    std::string output;
    if (!validator.empty()) {
        EXPECT_EQ(validate(validator, link, &output), 0) << output;
    }
    // tool.sh is executable and later.txt does not exist, so both are expected as
    // Type=Application.
    for (const char* program : {"/tool.sh", "/later.txt"}) {
        os::ShortcutInfo info;
        info.target = folder + program;
        EXPECT_NE(
            os::shortcutText(link.c_str(), info).find("Type=Application\nName=Read me\nExec="),
            std::string::npos)
            << program;
    }
}

TEST(ProcessList, FindsThisProcessByItsProgramName) {
    std::vector<int> ids;
    ASSERT_TRUE(os::enumerateProcesses(ids));
    EXPECT_NE(std::find(ids.begin(), ids.end(), static_cast<int>(::getpid())), ids.end());
    std::string name;
    ASSERT_TRUE(os::processModuleBaseName(static_cast<int>(::getpid()), name));
    EXPECT_EQ(name, "os_system_tests");
    // A process id this large is expected to be absent, so the lookup must fail.
    EXPECT_FALSE(os::processModuleBaseName(0x7FFFFFF0, name));
}

} // namespace
