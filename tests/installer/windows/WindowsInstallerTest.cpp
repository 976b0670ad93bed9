#include "WindowsFixture.h"

#include "platform/os/CommandLine.h"
#include "platform/os/File.h"
#include "platform/os/NamedEvent.h"
#include "platform/os/SystemPaths.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const char* const kDescription = R"(<DravoGroupInstallation>
  <ProductDesc>
    <Fullname>P</Fullname><MajorVersion>3</MajorVersion><MinorVersion>1</MinorVersion>
    <MinestVersion>4</MinestVersion><Website>http://p.example</Website>
  </ProductDesc>
  <Installation><Uninstall>
    <InstallLogFile>[DIR]\install.log</InstallLogFile>
    <UninstallCmd>[DIR]\setup.exe</UninstallCmd>
  </Uninstall></Installation>
</DravoGroupInstallation>)";

std::string value(const char* key, const char* name, uint32_t* type = nullptr) {
    os::RegistryKey k;
    if (k.open(os::RegistryHive::LocalMachine, key, os::KEY_READ) != os::ERROR_SUCCESS)
        return "<no key>";
    char data[2048] = {};
    uint32_t size = sizeof data;
    uint32_t t = 0;
    if (k.queryValue(name, &t, data, &size) != os::ERROR_SUCCESS)
        return "<absent>";
    if (type)
        *type = t;
    return data;
}

// The probe's output once it has `count` lines: its working directory, then its arguments.
std::string probeOutput(const std::string& path, size_t count) {
    std::string text;
    for (int i = 0; i < 500; ++i) {
        text = qktest::readFile(path);
        if (static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) >= count)
            break;
        ::usleep(10000);
    }
    return text.substr(text.find('\n') + 1);
}

// Waits until this process has no child left, reaping those that ended, so that every program
// started here has run to its end; false when one still runs after 10 s.
bool noChildLeft() {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        int status = 0;
        const pid_t pid = ::waitpid(-1, &status, WNOHANG);
        if (pid < 0)
            return errno == ECHILD;
        if (pid == 0 && std::chrono::steady_clock::now() >= end)
            return false;
        if (pid == 0)
            ::usleep(1000);
    }
}

class WindowsInstallerTest : public qktest::WindowsFixture {
protected:
    void describe(WindowsInstaller& installer) {
        installer.description().document().parseXml(kDescription);
        installer.setVariable("DIR", "C:\\P");
    }
    const std::string productKey = std::string(WindowsInstaller::kUninstallKey) + "\\P";
};

TEST_F(WindowsInstallerTest, UninstallEntryHoldsTheQuotedCommand) {
    WindowsInstaller installer;
    EXPECT_FALSE(installer.writeUninstallEntry()); // no description yet
    describe(installer);
    EXPECT_FALSE(installer.isPreviousVersionInstalled());
    ASSERT_TRUE(installer.writeUninstallEntry());
    EXPECT_TRUE(installer.isPreviousVersionInstalled());
    uint32_t type = 0;
    EXPECT_EQ(value(productKey.c_str(), "UninstallString", &type),
              "\"C:/P/setup.exe\" -uninstall=\"C:/P/install.log\" -uninstallApp=\"P\"");
    EXPECT_EQ(type, os::REG_SZ);
    EXPECT_EQ(value(productKey.c_str(), "DisplayIcon"), "\"C:\\P\\setup.exe\"");
    EXPECT_EQ(value(productKey.c_str(), "DisplayName"), "P");
    EXPECT_EQ(value(productKey.c_str(), "DisplayVersion"), "3.1.4");
    EXPECT_EQ(value(productKey.c_str(), "HelpLink"), "http://p.example");
    EXPECT_EQ(value(productKey.c_str(), "Publisher"), "Dravo Group Ltd");
}

TEST_F(WindowsInstallerTest, UninstallCommandRefusesTextsThatDoNotFit) {
    WindowsInstaller installer;
    std::string text = kDescription;
    text.replace(text.find("[DIR]\\setup"), 5, "[DIR][DIR]");
    installer.description().document().parseXml(text.c_str());
    ASSERT_EQ(installer.setVariable("DIR", std::string(250, 'd').c_str()), 0);
    std::string program, args;
    EXPECT_FALSE(installer.buildUninstallCommand(program, args));
    EXPECT_FALSE(installer.writeUninstallEntry());
    // Said, so that the install fails instead of leaving a product nothing can remove.
    EXPECT_NE(installer.uninstallEntryProblem().find("longer than 511"), std::string::npos)
        << installer.uninstallEntryProblem();
}

// A '\\' in the name would put the entry below a key of its own, which no uninstall takes away.
TEST_F(WindowsInstallerTest, UninstallEntryRefusesANameThatNamesAnotherKey) {
    WindowsInstaller installer;
    std::string text = kDescription;
    text.replace(text.find("<Fullname>P<"), 12, "<Fullname>P\\Q<");
    installer.description().document().parseXml(text.c_str());
    installer.setVariable("DIR", "C:\\P");
    EXPECT_FALSE(installer.writeUninstallEntry());
    EXPECT_NE(installer.uninstallEntryProblem().find("holds a '\\'"), std::string::npos)
        << installer.uninstallEntryProblem();
    EXPECT_EQ(value(productKey.c_str(), "UninstallString"), "<no key>");
}

// The version and the web site are only shown: without them the entry still holds the command.
TEST_F(WindowsInstallerTest, UninstallEntryWithoutVersionOrWebSiteStillHoldsTheCommand) {
    WindowsInstaller installer;
    std::string text = kDescription;
    text.erase(text.find("<MajorVersion>"),
               text.find("</Website>") + 10 - text.find("<MajorVersion>"));
    installer.description().document().parseXml(text.c_str());
    installer.setVariable("DIR", "C:\\P");
    ASSERT_TRUE(installer.writeUninstallEntry()) << installer.uninstallEntryProblem();
    EXPECT_TRUE(installer.isUninstallEntryComplete());
    EXPECT_EQ(value(productKey.c_str(), "UninstallString"),
              "\"C:/P/setup.exe\" -uninstall=\"C:/P/install.log\" -uninstallApp=\"P\"");
    EXPECT_EQ(value(productKey.c_str(), "DisplayVersion"), "");
    EXPECT_EQ(value(productKey.c_str(), "HelpLink"), "");
}

// A command planted in a store others can write is not run, and the message names the file.
TEST_F(WindowsInstallerTest, PreviousUninstallerFromAStoreOthersCanWriteIsNotRun) {
    WindowsInstaller installer;
    describe(installer);
    std::vector<std::string> messages;
    installer.setMessageSink([&](const std::string& m) { messages.push_back(m); });
    const std::string out = dir.file("ran.txt");
    os::RegistryKey key;
    ASSERT_EQ(key.create(os::RegistryHive::LocalMachine, productKey.c_str(), os::KEY_ALL_ACCESS),
              os::ERROR_SUCCESS);
    ::setenv("QK_PROBE_OUT", out.c_str(), 1);
    const std::string command = "\"" SPAWN_PROBE_PATH "\" -uninstall=x";
    ASSERT_EQ(key.setString("UninstallString", command.c_str()), os::ERROR_SUCCESS);
    const std::string store = dir.file("registry/registry.dat");
    ASSERT_EQ(::chmod(store.c_str(), 0666), 0);
    EXPECT_FALSE(installer.runPreviousUninstaller()); // refused: nothing is started
    // A probe that was started writes its output before it ends.
    ASSERT_TRUE(noChildLeft()) << "a started program still runs after 10 s";
    EXPECT_FALSE(qktest::fileExists(out));
    EXPECT_EQ(messages,
              std::vector<std::string>{"not running the previous version's uninstaller: " + store +
                                       " can be written by other users"});
    ::unsetenv("QK_PROBE_OUT");
}

// The uninstall command and its shortcut carry any path and name whole; the command is one a
// shell runs as it stands.
TEST_F(WindowsInstallerTest, UninstallCommandQuotesItsValues) {
    struct Case {
        const char* dir;
        const char* uninstallString;
        const char* exec; // the uninstall shortcut's Exec line
    };
    const Case cases[] = {
        {"C:\\P", "\"C:/P/setup.exe\" -uninstall=\"C:/P/install.log\" -uninstallApp=\"P\"",
         "Exec=C:/P/setup.exe \"-uninstall=C:\\\\\\\\P\\\\\\\\install.log\" -uninstallApp=P"},
        {"/opt/my kit",
         "\"/opt/my kit/setup.exe\" -uninstall=\"/opt/my kit/install.log\" -uninstallApp=\"P\"",
         "Exec=\"/opt/my kit/setup.exe\" \"-uninstall=/opt/my kit\\\\\\\\install.log\" "
         "-uninstallApp=P"},
        {"/opt/$HOME 100%",
         "\"/opt/\\$HOME 100%/setup.exe\" -uninstall=\"/opt/\\$HOME 100%/install.log\" "
         "-uninstallApp=\"P\"",
         "Exec=\"/opt/\\\\$HOME 100%%/setup.exe\" \"-uninstall=/opt/\\\\$HOME "
         "100%%\\\\\\\\install.log\" -uninstallApp=P"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dir);
        WindowsInstaller installer;
        installer.description().document().parseXml(kDescription);
        installer.setVariable("DIR", c.dir);
        ASSERT_TRUE(installer.writeUninstallEntry());
        const std::string command = value(productKey.c_str(), "UninstallString");
        EXPECT_EQ(command, c.uninstallString);
        // A shell gives back the values whole.
        const std::vector<std::string> argv = os::splitShellCommand(command.c_str());
        const std::string native = os::toNativePath(c.dir);
        EXPECT_EQ(argv, (std::vector<std::string>{native + "/setup.exe",
                                                  "-uninstall=" + native + "/install.log",
                                                  "-uninstallApp=P"}));
        const std::string link = dir.file("Uninstall.desktop");
        char record[2048];
        ASSERT_TRUE(installer.createShortcut(Installer::kShortcutUninstall, link.c_str(), nullptr,
                                             "Uninstall P", nullptr, nullptr, record, sizeof record,
                                             &ui));
        const std::string text = qktest::readFile(link);
        EXPECT_NE(text.find(std::string("\n") + c.exec + "\n"), std::string::npos) << text;
    }
    // A value ending in '\\' or holding '"' still arrives whole.
    const std::string quoted = std::string("-x=") + os::quoteCommandLineArgument("a \"b\" c\\");
    EXPECT_EQ(os::splitCommandLine(("p " + quoted).c_str()),
              (std::vector<std::string>{"p", "-x=a \"b\" c\\"}));
}

TEST_F(WindowsInstallerTest, PreviousUninstallerIsStartedAndAwaited) {
    WindowsInstaller installer(0);
    describe(installer);
    EXPECT_FALSE(installer.runPreviousUninstaller()); // no entry
    // The "uninstaller" records its arguments and signals both events through a helper thread.
    const std::string out = dir.file("args.txt");
    os::RegistryKey key;
    ASSERT_EQ(key.create(os::RegistryHive::LocalMachine, productKey.c_str(), os::KEY_ALL_ACCESS),
              os::ERROR_SUCCESS);
    ::setenv("QK_PROBE_OUT", out.c_str(), 1);
    const std::string command = "\"" SPAWN_PROBE_PATH "\" -uninstall=x";
    ASSERT_EQ(key.setString("UninstallString", command.c_str()), os::ERROR_SUCCESS);
    std::thread signaller([] {
        for (int i = 0; i < 200; ++i) {
            os::NamedEvent start;
            if (start.open(WindowsInstaller::kStartEvent)) {
                start.set();
                os::signalNamedEvent(WindowsInstaller::kEndEvent);
                return;
            }
            ::usleep(5000);
        }
    });
    EXPECT_TRUE(installer.runPreviousUninstaller());
    signaller.join();
    EXPECT_EQ(probeOutput(out, 3), "-uninstall=x\n-gui=0\n");
    // The events are gone once it returns.
    os::NamedEvent probe;
    EXPECT_FALSE(probe.open(WindowsInstaller::kStartEvent));
    // A command of another type is not run.
    ASSERT_EQ(key.setString("UninstallString", command.c_str(), os::REG_EXPAND_SZ),
              os::ERROR_SUCCESS);
    EXPECT_FALSE(installer.runPreviousUninstaller());
}

// Temporary names keep their form but lie in a private folder of the run, and each is claimed
// by creating it exclusively: a link planted under one of those names in the shared temporary
// folder is never written through.
TEST_F(WindowsInstallerTest, TemporaryNamesLieInThePrivateFolderOfTheRun) {
    ::setenv("TMPDIR", dir.path().c_str(), 1);
    const std::string victim = dir.file("victim");
    qktest::writeFile(victim, "precious");
    for (const char* name : {"qni1.TMP", "qni2.TMP"})
        ASSERT_EQ(::symlink(victim.c_str(), dir.file(name).c_str()), 0);
    WindowsInstaller installer;
    char a[260];
    char b[260];
    ASSERT_EQ(installer.makeTempFileName(a, sizeof a), 0);
    ASSERT_EQ(installer.makeTempFileName(b, sizeof b), 0);
    const std::string folder = os::runTempFolder();
    ::unsetenv("TMPDIR");
    EXPECT_EQ(folder.rfind(dir.path() + "/kitsetup-", 0), 0u) << folder;
    EXPECT_TRUE(os::isPrivateRunFolder(folder));
    EXPECT_EQ(std::string(a), folder + "qni1.TMP");
    EXPECT_EQ(std::string(b), folder + "qni2.TMP");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(::lstat(a, &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(qktest::readFile(victim), "precious");
    // A name that is already there is not taken over.
    ASSERT_EQ(::symlink(victim.c_str(), (folder + "qni3.TMP").c_str()), 0);
    char c[260];
    EXPECT_EQ(installer.makeTempFileName(c, sizeof c), -1);
    EXPECT_FALSE(os::removeRunTempFolder()); // not empty
    for (const char* name : {"qni1.TMP", "qni2.TMP", "qni3.TMP"})
        ::unlink((folder + name).c_str());
    EXPECT_TRUE(os::removeRunTempFolder());
    EXPECT_FALSE(qktest::fileExists(folder));
}

TEST_F(WindowsInstallerTest, RunningProgramsAndConfigFile) {
    WindowsInstaller installer(1, std::string(600, 'c').c_str());
    char self[256];
    ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    std::string base(self, static_cast<size_t>(n));
    base = base.substr(base.rfind('/') + 1);
    for (char& c : base)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(installer.isApplicationRunning(base.c_str()));
    EXPECT_FALSE(installer.isApplicationRunning("no-such-program-qk"));

    char buffer[1024];
    EXPECT_FALSE(installer.getConfigFilePath(buffer, sizeof buffer));
    EXPECT_EQ(std::string(buffer), std::string(511, 'c'));
    char small[4];
    installer.getConfigFilePath(small, sizeof small);
    EXPECT_STREQ(small, "ccc");
    WindowsInstaller none;
    none.getConfigFilePath(buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "");
}

TEST_F(WindowsInstallerTest, ProgramsStartWithTheirArguments) {
    WindowsInstaller installer;
    const std::string out = dir.file("run.txt");
    ::setenv("QK_PROBE_OUT", out.c_str(), 1);
    ASSERT_TRUE(installer.runProgram(SPAWN_PROBE_PATH, false, "a \"b c\""));
    EXPECT_EQ(probeOutput(out, 3), "a\nb c\n");
    EXPECT_FALSE(installer.runProgram(dir.file("missing").c_str(), false, nullptr));
    EXPECT_FALSE(installer.runProgram("/x", false, std::string(600, 'a').c_str()));
    // A path is the program's whole, quotes and blanks included: none of it becomes an
    // argument, nothing before a quote is started instead.
    const std::string folder = dir.file("evil\" \"x");
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(SPAWN_PROBE_PATH, folder + "/probe");
    std::filesystem::remove(out);
    ASSERT_TRUE(installer.runProgram((folder + "/probe").c_str(), false, "--add d"));
    EXPECT_EQ(probeOutput(out, 3), "--add\nd\n");
    ::unsetenv("QK_PROBE_OUT");
}

} // namespace
