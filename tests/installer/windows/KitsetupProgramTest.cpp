// The installer program end to end: a tiny installation packed into a copy of kitsetup with
// kitpack, installed from the console, then uninstalled through the command of its uninstall
// entry (which relaunches a temporary copy of the installed program).
#include "KitPackage.h"
#include "platform/os/CommandLine.h"
#include "platform/os/NamedEvent.h"
#include "platform/os/Registry.h"

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qktest::fileExists;
using qktest::readFile;
using qktest::writeFile;

// The package's files and changes.
const char* const kBody =
    R"(<FileSet Name="Core"><FN Dest="[DIR]">a.txt</FN><FN Dest="[DIR]">kitsetup</FN>
    <FN Dest="[DIR]">uninstall.xml</FN><FN Dest="[DIR]" ExpandVarsInFile="">site.ini</FN></FileSet>
  <Environment><Append VarName="TINYPATH" IsPath="1">[DIR]</Append></Environment>
  <IniFiles><Add FileName="[DIR]\tiny.ini" Section="Paths" Key="Root">[DIR]</Add></IniFiles>
  <Shortcuts><Add Type="File" Dest="[DIR]" Target="[DIR]\kitsetup">Tiny.lnk</Add>
    <Add Type="File" Dest="[DIR]" Target="[DIR]\a.txt">A note.desktop</Add></Shortcuts>)";

// Runs the program in `cwd`, its output into `out` and its errors beside it in `out`.err; its
// exit code (see runChild).
int runProgram(const std::vector<std::string>& argv, const std::string& cwd,
               const std::string& out) {
    return qktest::runChild(argv, cwd, out, out + ".err");
}

std::string registryValue(const std::string& key, const char* name) {
    os::RegistryKey k;
    if (k.open(os::RegistryHive::LocalMachine, key.c_str(), os::KEY_READ) != os::ERROR_SUCCESS)
        return "<no key>";
    char data[2048] = {};
    uint32_t size = sizeof data;
    if (k.queryValue(name, nullptr, data, &size) != os::ERROR_SUCCESS)
        return "<absent>";
    return data;
}

class KitsetupProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* d : {"src", "inst"})
            fs::create_directories(dir.file(d));
        inst = dir.file("inst");
        const std::string description =
            qktest::KitDescription{"Tiny Kit", "1", "2", "3", "tiny", kBody, inst}.xml();
        writeFile(dir.file("src/install.xml"), description);
        writeFile(dir.file("src/uninstall.xml"), description);
        writeFile(dir.file("src/a.txt"), "hello\n");
        // A template whose section header names no variable.
        writeFile(dir.file("src/site.ini"), "[Camera]\nRoot=[DIR]\n");
    }
    // Packs the installation into a copy of the program.
    void pack() {
        fs::copy_file(KITSETUP_PATH, dir.file("src/kitsetup"));
        setup = dir.file("setup.bin");
        ASSERT_EQ(
            qktest::packKit(dir, dir.file("src/kitsetup"), dir.file("src/install.xml"), setup), 0);
    }
    std::string debugLog() const { return readFile(dir.file("state/kitsetup/kitsetup.log.txt")); }
    // The names in a folder.
    std::vector<std::string> entries(const std::string& folder) const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Waits a little for the temporary folder to be empty again; its names.
    std::vector<std::string> tempLeftovers() const {
        for (int i = 0; i < 100 && !entries(dir.file("tmp")).empty(); ++i)
            ::usleep(20000);
        return entries(dir.file("tmp"));
    }

    qktest::TempDir dir;
    qktest::ProgramEnvironment programs{dir};
    std::string inst;
    std::string setup;
    const std::string productKey =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Tiny Kit";
    const std::string environmentKey =
        "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
};

TEST_F(KitsetupProgramTest, InstallsAndUninstallsThroughItsUninstallEntry) {
    ASSERT_NO_FATAL_FAILURE(pack());
    ASSERT_EQ(
        runProgram({setup, "-debug=1", "-gui=0", "-quiet=1"}, dir.path(), dir.file("install.out")),
        0);
    const std::string log = debugLog();
    EXPECT_NE(log.find("Initializing with file=\"" + setup +
                       "\", offset=" + std::to_string(fs::file_size(KITSETUP_PATH)) + "\r\n"),
              std::string::npos);
    EXPECT_NE(log.find("Installation finished (res=0)\r\n"), std::string::npos);
    // The install left nothing in the temporary folder.
    EXPECT_EQ(tempLeftovers(), std::vector<std::string>{});

    EXPECT_EQ(readFile(inst + "/a.txt"), "hello\n");
    EXPECT_EQ(readFile(inst + "/kitsetup"), readFile(KITSETUP_PATH));
    EXPECT_EQ(readFile(inst + "/tiny.ini"), "[Paths]\r\nRoot=" + inst + "\r\n");
    EXPECT_EQ(readFile(inst + "/site.ini"), "[Camera]\nRoot=" + inst + "\n");
    EXPECT_EQ(readFile(inst + "/Tiny.lnk"),
              "[Desktop Entry]\nType=Application\nName=Tiny\nComment=Dravo Group installer "
              "shortcut\nExec=" +
                  inst + "/kitsetup\n");
    // A document is linked by its file: URL, as the system's checker wants it.
    const std::string note = inst + "/A note.desktop";
    EXPECT_EQ(readFile(note), "[Desktop Entry]\nType=Link\nName=A note\nComment=Dravo Group "
                              "installer shortcut\nURL=file://" +
                                  inst + "/a.txt\n");
    EXPECT_EQ(
        runProgram({"/usr/bin/desktop-file-validate", note}, dir.path(), dir.file("validate.out")),
        0)
        << readFile(dir.file("validate.out"));
    EXPECT_EQ(registryValue(environmentKey, "TINYPATH"), inst);
    EXPECT_EQ(registryValue(productKey, "DisplayVersion"), "1.2.3");
    const std::string uninstall = registryValue(productKey, "UninstallString");
    EXPECT_EQ(uninstall, "\"" + inst + "/kitsetup\" -uninstall=\"" + inst +
                             "/install.log\" -uninstallApp=\"Tiny Kit\"");
    const std::string out = readFile(dir.file("install.out"));
    EXPECT_NE(out.find("Create shortcut " + inst + "\\Tiny.lnk\n"), std::string::npos);

    // The installed files carry no execute permission of their own; the program is made
    // runnable here as a system's loader would run it.
    fs::permissions(inst + "/kitsetup", fs::perms::owner_exec, fs::perm_options::add);
    os::NamedEvent ended;
    ASSERT_TRUE(ended.create("QuonUninstallerEnd"));
    // Run as a script runs it: by a shell, as it stands.
    ASSERT_EQ(
        runProgram({"/bin/sh", "-c", uninstall + " -gui=0"}, dir.path(), dir.file("relaunch.out")),
        0);
    // The copy in the temporary folder does the work and signals its end.
    ASSERT_TRUE(ended.wait(30000));

    EXPECT_FALSE(fileExists(inst + "/a.txt"));
    EXPECT_FALSE(fileExists(inst + "/kitsetup"));
    EXPECT_FALSE(fileExists(inst + "/Tiny.lnk"));
    EXPECT_EQ(readFile(inst + "/tiny.ini").find("Root="), std::string::npos);
    EXPECT_EQ(registryValue(environmentKey, "TINYPATH"), "<absent>"); // made by the install
    EXPECT_EQ(registryValue(productKey, "DisplayName"), "<no key>");
    // What the relaunch made is gone (the copies and their private folder); beside the registry
    // store stays only the names' lock file, which holds nothing.
    EXPECT_EQ(tempLeftovers(), std::vector<std::string>{});
    EXPECT_EQ(entries(dir.file("registry")),
              (std::vector<std::string>{"names.lock", "registry.dat"}));
    EXPECT_EQ(readFile(dir.file("registry/names.lock")), "");
}

TEST_F(KitsetupProgramTest, ASecondInstallRemovesThePreviousVersionFirst) {
    ASSERT_NO_FATAL_FAILURE(pack());
    ASSERT_EQ(runProgram({setup, "-gui=0", "-quiet=1"}, dir.path(), dir.file("first.out")), 0);
    fs::permissions(inst + "/kitsetup", fs::perms::owner_exec, fs::perm_options::add);
    // The installer waits for the previous version's uninstaller to signal its start and end.
    ASSERT_EQ(runProgram({setup, "-gui=0", "-quiet=1"}, dir.path(), dir.file("second.out")), 0);
    const std::string out = readFile(dir.file("second.out"));
    const size_t erased = out.find("Erase from TINYPATH\n");
    const size_t added = out.find("Add to TINYPATH\n");
    ASSERT_NE(erased, std::string::npos) << out;
    ASSERT_NE(added, std::string::npos) << out;
    EXPECT_LT(erased, added);
    EXPECT_EQ(tempLeftovers(), std::vector<std::string>{});
    // The old version's uninstall took away the variable it made, so the new one makes it
    // afresh: no empty element in front of the folder.
    EXPECT_EQ(registryValue(environmentKey, "TINYPATH"), inst);
    EXPECT_EQ(readFile(inst + "/a.txt"), "hello\n");
    EXPECT_EQ(registryValue(productKey, "DisplayName"), "Tiny Kit");
}

// The console cannot wait on a page that holds the wizard: the run ends before the copy page,
// says why on standard error and exits with the code of a refusal that changed nothing. A cancel
// before the copy says so as well.
TEST_F(KitsetupProgramTest, ARunThatStopsBeforeTheCopySaysSoAndChangesNothing) {
    std::string description = readFile(dir.file("src/install.xml"));
    // This test's own program is the one that must be closed first.
    qktest::replaceAll(description, "<Welcome></Welcome>",
                       "<Welcome></Welcome><RunningApps><TestApp>kitsetup_program_test</TestApp>"
                       "</RunningApps>");
    writeFile(dir.file("src/install.xml"), description);
    ASSERT_NO_FATAL_FAILURE(pack());
    EXPECT_EQ(runProgram({setup, "-gui=0", "-quiet=1"}, dir.path(), dir.file("held.out")), 5);
    EXPECT_EQ(readFile(dir.file("held.out")),
              "Starting installation.\nkitsetup_program_test\nkitsetup_program_test\n"
              "Installation cannot continue.\n"); // listed when shown, and when Next is refused
    EXPECT_EQ(readFile(dir.file("held.out.err")),
              "kitsetup: cannot install: a program that must be closed first is still running "
              "(kitsetup_program_test): close it and run the installation again; nothing was "
              "changed.\n");
    EXPECT_EQ(entries(inst), std::vector<std::string>{});
    EXPECT_EQ(registryValue(productKey, "DisplayName"), "<no key>");
}

TEST_F(KitsetupProgramTest, ProgramWithoutPayloadOrWithFailingRelaunch) {
    // The bare program holds no archive: nothing can be installed, and it says so.
    EXPECT_EQ(runProgram({KITSETUP_PATH, "-debug=1", "-gui=0"}, dir.path(), dir.file("o")), 3);
    EXPECT_NE(debugLog().find("offset=0\r\n"), std::string::npos);
    // A relaunch whose action log cannot be copied exits with -1 and signals the end.
    os::NamedEvent ended;
    ASSERT_TRUE(ended.create("QuonUninstallerEnd"));
    EXPECT_EQ(runProgram({KITSETUP_PATH, "-uninstall=" + dir.file("missing.log")}, dir.path(),
                         dir.file("o")),
              -1);
    EXPECT_TRUE(ended.wait(0));
    EXPECT_EQ(tempLeftovers(), std::vector<std::string>{});
}

// An ordinary user installs with a temporary folder shared with another user, who planted links
// under every fixed name an installer could use there ("qni1.TMP" and the like), pointing at the
// installing user's own file. The run works in a private folder of its own, writes through none
// of the links and leaves the shared folder as it found it. Run as root, the install runs in a
// child that takes the user "nobody"; run as an ordinary user, the links are that user's own.
TEST_F(KitsetupProgramTest, InstallWithASharedTemporaryFolderFullOfPlantedLinks) {
    ASSERT_NO_FATAL_FAILURE(pack());
    const bool root = ::geteuid() == 0;
    const uid_t user = root ? 65534 : ::geteuid();
    const gid_t group = root ? 65534 : ::getegid();
    if (!root)
        std::fprintf(stderr, "not root: the planted links are this user's own\n");
    const std::string shared = dir.file("shared");
    fs::create_directories(shared);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    const std::string victim = dir.file("precious.txt");
    writeFile(victim, "precious");
    std::vector<std::string> planted;
    for (const char* name : {"qni1.TMP", "qni2.TMP", "qni3.TMP", "quonuninst.log", "quonuninst.dll",
                             "kitsetup.log.txt"}) {
        planted.push_back(name);
        ASSERT_EQ(::symlink(victim.c_str(), (shared + "/" + name).c_str()), 0);
    }
    std::sort(planted.begin(), planted.end());
    // What the installing user must reach and own.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    for (const std::string& d : {inst, dir.file("registry"), dir.file("state")}) {
        fs::create_directories(d);
        ASSERT_EQ(::chown(d.c_str(), user, group), 0);
    }
    ASSERT_EQ(::chown(victim.c_str(), user, group), 0);
    ASSERT_EQ(::chmod(setup.c_str(), 0755), 0);

    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0))
            ::_exit(120);
        ::setenv("TMPDIR", shared.c_str(), 1);
        ::setenv("HOME", dir.file("state").c_str(), 1);
        const int out = ::open(dir.file("user.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
        if (out >= 0) {
            ::dup2(out, 1);
            ::dup2(out, 2);
        }
        const int in = ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::execl(setup.c_str(), setup.c_str(), "-gui=0", "-quiet=1", "-debug=1", nullptr);
        ::_exit(121);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << readFile(dir.file("user.out"));
    EXPECT_EQ(readFile(victim), "precious");
    EXPECT_EQ(entries(shared), planted);
    EXPECT_EQ(readFile(inst + "/a.txt"), "hello\n");
    // The store is the installing user's, read as that user: another user's gives nothing.
    const pid_t reader = ::fork();
    ASSERT_GE(reader, 0);
    if (reader == 0) {
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0))
            ::_exit(120);
        ::_exit(registryValue(productKey, "DisplayName") == "Tiny Kit" ? 0 : 1);
    }
    ASSERT_EQ(::waitpid(reader, &status, 0), reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the entry is not in the store";
    struct stat st {};
    ASSERT_EQ(::stat((inst + "/install.log").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, user);
}

// The debug log goes to the user's state folder, never through a link, and standard error says
// where; a "c:/kitsetup.log.txt" below the working folder (here a planted link) is not touched.
TEST_F(KitsetupProgramTest, DebugLogGoesToTheStateFolder) {
    fs::create_directories(dir.file("c:"));
    const std::string victim = dir.file("victim");
    writeFile(victim, "precious");
    ASSERT_EQ(::symlink(victim.c_str(), dir.file("c:/kitsetup.log.txt").c_str()), 0);
    // The bare program holds no package (exit code 3); its debug log is written all the same.
    EXPECT_EQ(runProgram({KITSETUP_PATH, "-debug=1", "-gui=0"}, dir.path(), dir.file("o")), 3);
    EXPECT_EQ(readFile(victim), "precious");
    EXPECT_NE(debugLog().find("Installation started\r\n"), std::string::npos);
    const std::string path = dir.file("state/kitsetup/kitsetup.log.txt");
    EXPECT_NE(readFile(dir.file("o.err")).find("kitsetup: debug log in " + path + "\n"),
              std::string::npos);
    // A link planted at the log's own name is not followed either.
    fs::remove(path);
    ASSERT_EQ(::symlink(victim.c_str(), path.c_str()), 0);
    EXPECT_EQ(runProgram({KITSETUP_PATH, "-debug=1", "-gui=0"}, dir.path(), dir.file("o")), 3);
    EXPECT_EQ(readFile(victim), "precious");
    EXPECT_NE(readFile(dir.file("o.err"))
                  .find("kitsetup: the debug log " + path + " cannot be written\n"),
              std::string::npos);
}

} // namespace
