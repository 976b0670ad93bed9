#include "platform/os/ProcessList.h"
#include "platform/os/Shortcut.h"

#include "TempDir.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(Shortcut, WritesDesktopEntryAtLinkPath) {
    qktest::TempDir dir;
    os::ShortcutInfo app;
    app.target = "/opt/My App/run";
    app.description = "My App";
    app.arguments = "-x 1";
    app.startFolder = "/opt/My App";
    const std::string link = dir.path() + "\\App.lnk";
    ASSERT_TRUE(os::saveShortcut(link.c_str(), app));
    EXPECT_EQ(qktest::readFile(dir.file("App.lnk")),
              "[Desktop Entry]\nType=Application\nName=My App\n"
              "Exec=\"/opt/My App/run\" -x 1\nPath=/opt/My App\n");

    os::ShortcutInfo url;
    url.isUrl = true;
    url.target = "www.example.com/a\nb";
    EXPECT_EQ(os::shortcutText("C:\\Links\\Site.url", url),
              "[Desktop Entry]\nType=Link\nName=Site\nURL=http://www.example.com/a b\n");
    url.target = "ftp://x";
    EXPECT_NE(os::shortcutText("s.url", url).find("URL=ftp://x\n"), std::string::npos);

    EXPECT_FALSE(os::saveShortcut(dir.file("no/such/x.lnk").c_str(), app));
    EXPECT_FALSE(os::saveShortcut("", app));
}

TEST(ProcessList, FindsThisProcessByItsProgramName) {
    std::vector<int> ids;
    ASSERT_TRUE(os::enumerateProcesses(ids));
    EXPECT_NE(std::find(ids.begin(), ids.end(), static_cast<int>(::getpid())), ids.end());
    std::string name;
    ASSERT_TRUE(os::processModuleBaseName(static_cast<int>(::getpid()), name));
    EXPECT_EQ(name, "os_system_tests");
    EXPECT_FALSE(os::processModuleBaseName(0x7FFFFFF0, name));
}

} // namespace
