// The installer program end to end over a target tree the user already has: a package packed with
// kitpack and installed with "-gui=0 -quiet=1", then uninstalled through the command of its
// uninstall entry, leaves every file's bytes and mode, the registry and the .ini file exactly as
// they were (the installation's action log and backup file are kept on purpose).
#include "KitPackage.h"
#include "platform/os/CommandLine.h"
#include "platform/os/File.h"
#include "platform/os/NamedEvent.h"
#include "platform/os/Registry.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qktest::readFile;
using qktest::writeFile;

// The package's files and changes.
const char* const kBody =
    R"(<FileSet Name="Core"><FN Dest="[DIR]">kitsetup</FN><FN Dest="[DIR]">uninstall.xml</FN>
    <FN Dest="[DIR]\bin" Executable="">run.sh</FN><FN Dest="[DIR]\data">random.bin</FN>
    <FN Dest="[DIR]" ExpandVarsInFile="">readme.txt</FN><FN Dest="[DIR]">big.txt</FN>
    <FN Dest="[DIR]">empty.txt</FN><FN Dest="[DIR]">install.log</FN>
    <FN Dest="[DIR]">backup.bin</FN></FileSet>
  <Environment><Append VarName="SNAPPATH" IsPath="1">[DIR]\bin</Append></Environment>
  <IniFiles><Add FileName="[DIR]\snap.ini" Section="Paths" Key="Root">[DIR]</Add></IniFiles>
  <Shortcuts><Add Type="File" Dest="[DIR]\menu" Target="[DIR]\bin\run.sh">Run.lnk</Add></Shortcuts>)";

// Every entry below the folder: its kind and mode, and a file's bytes.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    std::map<std::string, std::string> out;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it) {
        struct stat st {};
        ::lstat(it->path().c_str(), &st);
        std::string entry = std::to_string(st.st_mode);
        if (S_ISREG(st.st_mode))
            entry.append(":").append(readFile(it->path().string()));
        out[it->path().string().substr(folder.size())] = entry;
    }
    return out;
}

class KitsetupSnapshotTest : public ::testing::Test {
protected:
    // Packs the package and makes the user's tree.
    void prepare() {
        ::umask(022);
        for (const char* d : {"src", "world/inst"})
            fs::create_directories(dir.file(d));
        inst = dir.file("world/inst");
        const std::string description =
            qktest::KitDescription{"Snap Kit", "2", "0", "1", "snap", kBody, inst}.xml();
        writeFile(dir.file("src/install.xml"), description);
        writeFile(dir.file("src/uninstall.xml"), description);
        writeFile(dir.file("src/run.sh"), "#!/bin/sh\necho snap\n");
        std::mt19937 random(11);
        std::string noise(1 << 20, '\0');
        for (char& c : noise)
            c = static_cast<char>(random());
        writeFile(dir.file("src/random.bin"), noise);
        writeFile(dir.file("src/readme.txt"), "Snap Kit lives in [DIR].\n");
        writeFile(dir.file("src/big.txt"), std::string(70 * 1024, 'N'));
        writeFile(dir.file("src/empty.txt"), "now with content");
        writeFile(dir.file("src/install.log"), "a file of the log's name\n");
        writeFile(dir.file("src/backup.bin"), "a file of the backup's name\n");
        fs::copy_file(KITSETUP_PATH, dir.file("src/kitsetup"));
        setup = dir.file("setup.bin");
        ASSERT_EQ(
            qktest::packKit(dir, dir.file("src/kitsetup"), dir.file("src/install.xml"), setup), 0)
            << readFile(dir.file("kitpack.out"));

        // What the user has: files to be overwritten (one over 32 KiB, one empty), an unrelated
        // private file, a .ini entry and an environment variable, the system's uninstall key.
        writeFile(inst + "/big.txt", std::string(40 * 1024, 'o'));
        writeFile(inst + "/empty.txt", "");
        writeFile(inst + "/notes.txt", "the user's own");
        ::chmod((inst + "/notes.txt").c_str(), 0600);
        writeFile(inst + "/snap.ini", "[Paths]\r\nRoot=C:\\old\r\n");
        os::RegistryKey key;
        key.create(os::RegistryHive::LocalMachine, kEnvironmentKey, os::KEY_WRITE);
        key.setString("SNAPPATH", "/usr/local/bin");
        os::RegistryKey uninstall;
        uninstall.create(os::RegistryHive::LocalMachine, kUninstallKey, os::KEY_WRITE);
        before = snapshot(dir.file("world/"));
    }

    void install() {
        ASSERT_EQ(
            qktest::runChild({setup, "-gui=0", "-quiet=1"}, dir.path(), dir.file("install.out")), 0)
            << readFile(dir.file("install.out"));
    }
    // Runs the command of the uninstall entry (quiet) and waits for its relaunch to end.
    void uninstallThroughTheEntry() {
        os::RegistryKey product;
        ASSERT_EQ(product.open(os::RegistryHive::LocalMachine,
                               (std::string(kUninstallKey) + "\\Snap Kit").c_str(), os::KEY_READ),
                  os::ERROR_SUCCESS);
        char command[2048] = {};
        uint32_t size = sizeof command;
        ASSERT_EQ(product.queryValue("UninstallString", nullptr, command, &size),
                  os::ERROR_SUCCESS);
        os::NamedEvent ended;
        ASSERT_TRUE(ended.create("QuonUninstallerEnd"));
        // Run as a script runs it: by a shell, as it stands.
        const std::vector<std::string> argv = {"/bin/sh", "-c",
                                               std::string(command) + " -gui=0 -quiet=1"};
        ASSERT_EQ(qktest::runChild(argv, dir.path(), dir.file("uninstall.out")), 0);
        ASSERT_TRUE(ended.wait(30000));
    }
    std::map<std::string, std::string> after() {
        auto now = snapshot(dir.file("world/"));
        // Kept on purpose: the installation's records.
        for (const char* kept : {"inst/install.log", "inst/backup.bin"}) {
            if (before.count(kept) == 0)
                now.erase(kept);
        }
        return now;
    }

    static constexpr const char* kUninstallKey =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    static constexpr const char* kEnvironmentKey =
        "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
    qktest::TempDir dir;
    qktest::ProgramEnvironment programs{dir, "world/registry"};
    std::string inst;
    std::string setup;
    std::map<std::string, std::string> before;
};

TEST_F(KitsetupSnapshotTest, InstallThenUninstallLeavesEverythingAsItWas) {
    ASSERT_NO_FATAL_FAILURE(prepare());
    ASSERT_NO_FATAL_FAILURE(install());
    EXPECT_EQ(readFile(inst + "/readme.txt"), "Snap Kit lives in " + inst + ".\n");
    EXPECT_EQ(readFile(inst + "/big.txt"), std::string(70 * 1024, 'N'));
    EXPECT_EQ(fs::file_size(inst + "/data/random.bin"), 1u << 20);
    struct stat st {};
    ::stat((inst + "/bin/run.sh").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0755u);
    ::stat((inst + "/kitsetup").c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0755u); // the uninstaller can run
    ASSERT_NO_FATAL_FAILURE(uninstallThroughTheEntry());
    EXPECT_EQ(after(), before);
}

TEST_F(KitsetupSnapshotTest, AFileTheUserEditedIsLeftAsTheUserLeftIt) {
    ASSERT_NO_FATAL_FAILURE(prepare());
    ASSERT_NO_FATAL_FAILURE(install());
    writeFile(inst + "/big.txt", "edited after the installation");
    ASSERT_NO_FATAL_FAILURE(uninstallThroughTheEntry());
    auto now = after();
    EXPECT_EQ(now["inst/big.txt"].substr(now["inst/big.txt"].find(':') + 1),
              "edited after the installation");
    now.erase("inst/big.txt");
    before.erase("inst/big.txt");
    EXPECT_EQ(now, before);
    EXPECT_NE(readFile(dir.file("uninstall.out")).find("Left " + inst + "\\big.txt"),
              std::string::npos);
}

} // namespace
