// The README's worked example, as a new author follows it: the example folder and the built
// installer program where the README has them (examples/tiny-kit/ and build/ of one tree),
// packed with the README's kitpack command, installed in quiet mode into the home folder that
// the README's configuration file names, run, and uninstalled with the README's command.
#include "ExampleTree.h"
#include "platform/os/NamedEvent.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qktest::readFile;

bool executable(const std::string& path) {
    return (fs::status(path).permissions() & fs::perms::owner_exec) != fs::perms::none;
}

std::vector<std::string> namesBelow(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::recursive_directory_iterator(folder))
        names.push_back(fs::relative(e.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(ExamplePackage, PacksInstallsRunsAndUninstallsAsTheReadmeSays) {
    qktest::TempDir dir;
    qktest::ProgramEnvironment programs{dir};
    const example::ExampleTree tree(dir);
    const std::string home = tree.home();

    // The README's commands, run here as written there.
    const std::string readme = readFile(README_PATH);
    for (const char* line :
         {"build/tools/kitpack/kitpack --program build/installer/windows/kitsetup \\\n"
          "        --description examples/tiny-kit/install.xml --output tiny-setup \\\n"
          "        --entry licence.txt=examples/tiny-kit/licence.txt \\\n"
          "        --image banner=examples/tiny-kit/banner.ppm\n",
          "sed \"s|@HOME@|$HOME|\" examples/tiny-kit/home.xml > tiny-home.xml\n",
          "./tiny-setup -gui=0 -quiet=1 -configFile=tiny-home.xml\n",
          "~/tiny-kit/uninstall/kitsetup -uninstall=\"$HOME/tiny-kit/uninstall/install.log\" \\\n"
          "          -uninstallApp=\"Tiny Kit\" -gui=0\n"})
        EXPECT_NE(readme.find(line), std::string::npos) << "the README no longer says: " << line;

    ASSERT_EQ(tree.pack(dir.file("pack.out"), dir.file("pack.err")), 0)
        << readFile(dir.file("pack.err"));
    tree.writeHomeConfig();
    ASSERT_EQ(qktest::runChild({tree.setup(), "-gui=0", "-quiet=1", "-configFile=tiny-home.xml"},
                               tree.top(), dir.file("install.out"), dir.file("install.err")),
              0)
        << readFile(dir.file("install.out")) << readFile(dir.file("install.err"));

    const std::string kit = tree.kit();
    EXPECT_EQ(namesBelow(kit),
              (std::vector<std::string>{"README.txt", "Uninstall Tiny Kit.desktop", "bin",
                                        "bin/tiny-hello", "uninstall", "uninstall/backup.bin",
                                        "uninstall/install.log", "uninstall/install.xml",
                                        "uninstall/kitsetup"}));
    EXPECT_EQ(readFile(kit + "/README.txt"), readFile(EXAMPLES_PATH "/tiny-kit/README.txt"));
    EXPECT_EQ(readFile(kit + "/uninstall/kitsetup"), readFile(KITSETUP_PATH));
    EXPECT_EQ(readFile(kit + "/uninstall/install.xml"),
              readFile(EXAMPLES_PATH "/tiny-kit/install.xml"));
    EXPECT_TRUE(executable(kit + "/uninstall/kitsetup"));
    ASSERT_TRUE(executable(kit + "/bin/tiny-hello"));
    ASSERT_EQ(qktest::runChild({kit + "/bin/tiny-hello"}, dir.path(), dir.file("hello.out")), 0);
    EXPECT_EQ(readFile(dir.file("hello.out")), "Hello from Tiny Kit.\n");
    // The uninstall shortcut runs the installed uninstaller.
    EXPECT_NE(
        readFile(kit + "/Uninstall Tiny Kit.desktop").find("Exec=" + kit + "/uninstall/kitsetup "),
        std::string::npos);

    // Uninstalled with the README's command: only the records stay, where the description put
    // them.
    os::NamedEvent ended;
    ASSERT_TRUE(ended.create("QuonUninstallerEnd"));
    ASSERT_EQ(qktest::runChild({kit + "/uninstall/kitsetup",
                                "-uninstall=" + kit + "/uninstall/install.log",
                                "-uninstallApp=Tiny Kit", "-gui=0"},
                               dir.path(), dir.file("uninstall.out"), dir.file("uninstall.err")),
              0)
        << readFile(dir.file("uninstall.out")) << readFile(dir.file("uninstall.err"));
    ASSERT_TRUE(ended.wait(30000)) << "the uninstall did not end within 30 s";
    EXPECT_EQ(namesBelow(kit), (std::vector<std::string>{"uninstall", "uninstall/backup.bin",
                                                         "uninstall/install.log"}))
        << readFile(dir.file("uninstall.out"));
}

} // namespace
