// An installation killed at any moment can be undone from what is on disk: a real installation
// (files, environment variables, a .ini entry, a shortcut and the uninstall entry, all through the
// platform's own operations) is killed with SIGKILL at each front-end call in turn and right after
// each action-log record, then the installer runs again and undoes what the killed run left. The
// target tree, the registry and the .ini file then hold exactly the bytes and modes they held
// before; a run that got as far as its uninstall entry is uninstalled through it, after which only
// its action log and backup file stay (kept on purpose, as after every uninstall).
#include "installer/engine/records/ActionLog.h"
#include "installer/engine/records/RunFolder.h"
#include "installer/windows/WindowsInstaller.h"

#include "ArchiveBuilder.h"
#include "RecordingUiHandler.h"
#include "TempDir.h"
#include "platform/os/Registry.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const char* const kDescription = R"(<DravoGroupInstallation>
  <ProductDesc><Fullname>Kill Kit</Fullname><MajorVersion>1</MajorVersion>
    <MinorVersion>0</MinorVersion><MinestVersion>0</MinestVersion>
    <Website>http://kill.example</Website></ProductDesc>
  <Installation><Uninstall><InstallLogFile>[DIR]\install.log</InstallLogFile>
    <InstallBackupFile>[DIR]\backup.bin</InstallBackupFile>
    <UninstallCmd>[DIR]\bin\uninstaller</UninstallCmd>
    <UninstallXmlFile>[DIR]\uninstall.xml</UninstallXmlFile></Uninstall></Installation>
  <FileSet Name="Core">
    <FN Dest="[DIR]\bin" Executable="">run.sh</FN><FN Dest="[DIR]\bin">uninstaller</FN>
    <FN Dest="[DIR]\data">random.bin</FN><FN Dest="[DIR]" ExpandVarsInFile="">readme.txt</FN>
    <FN Dest="[DIR]">big.txt</FN><FN Dest="[DIR]">empty.txt</FN>
    <FN Dest="[DIR]">uninstall.xml</FN></FileSet>
  <Environment><Replace VarName="KITHOME">[DIR]</Replace>
    <Append VarName="KITPATH" IsPath="1">[DIR]\bin</Append></Environment>
  <IniFiles><Add FileName="[DIR]\kit.ini" Section="Paths" Key="Root">[DIR]</Add></IniFiles>
  <Shortcuts><Add Type="File" Dest="[DIR]\menu" Target="[DIR]\bin\run.sh">Run.lnk</Add></Shortcuts>
  <Dialogs><CopyProgress></CopyProgress></Dialogs>
  <UninstallDialogs><CopyProgress></CopyProgress></UninstallDialogs>
</DravoGroupInstallation>)";

// Every entry below the folder: its kind, mode and bytes.
using Snapshot = std::map<std::string, std::string>;

Snapshot snapshot(const std::string& folder) {
    Snapshot out;
    for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it) {
        const std::string path = it->path().string();
        struct stat st {};
        ::lstat(path.c_str(), &st);
        std::string entry = std::to_string(st.st_mode);
        if (S_ISREG(st.st_mode))
            entry.append(":").append(qktest::readFile(path));
        out[path.substr(folder.size())] = entry;
    }
    return out;
}

// Kills the process at the n-th front-end call the driver makes.
class KillingUi : public qktest::RecordingUiHandler {
public:
    int killAt = -1;
    int count = 0;
    int setStatusText(const char* text) override {
        return tick(RecordingUiHandler::setStatusText(text));
    }
    int setOverallProgress(int p) override {
        return tick(RecordingUiHandler::setOverallProgress(p));
    }
    int fileProgress(const char* k, const char* n, int i, int c) override {
        return tick(RecordingUiHandler::fileProgress(k, n, i, c));
    }
    int addListLine(const char* k, const char* n, const char* t, int i, int c) override {
        return tick(RecordingUiHandler::addListLine(k, n, t, i, c));
    }
    bool messageBox(const char*, int) override { return tick(1) != 0; }

private:
    int tick(int answer) {
        if (++count == killAt)
            ::raise(SIGKILL);
        return answer;
    }
};

int recordsToKillAt = -1;
int recordsSeen = 0;
void killAfterRecord() {
    if (++recordsSeen == recordsToKillAt)
        ::raise(SIGKILL);
}

class KillRecoveryTest : public ::testing::Test {
protected:
    // A fresh world: the target tree with files to overwrite, an unrelated file, a .ini entry and
    // an environment variable that exist already, the registry's uninstall key.
    void makeWorld(const std::string& name) {
        world = dir.file(name);
        target = world + "/target";
        fs::create_directories(target);
        fs::create_directories(world + "/tmp");
        ::setenv("QK_REGISTRY_ROOT", (world + "/registry").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (world + "/tmp/state").c_str(), 1);
        ::setenv("TMPDIR", (world + "/tmp").c_str(), 1);
        qktest::writeFile(target + "/big.txt", std::string(40 * 1024, 'o'));
        qktest::writeFile(target + "/empty.txt", "");
        qktest::writeFile(target + "/unrelated.txt", "not the installer's");
        ::chmod((target + "/unrelated.txt").c_str(), 0600);
        qktest::writeFile(target + "/kit.ini", "[Paths]\r\nRoot=old root\r\n");
        os::RegistryKey key;
        ASSERT_EQ(key.create(os::RegistryHive::LocalMachine, WindowsInstaller::kEnvironmentKey,
                             os::KEY_WRITE),
                  os::ERROR_SUCCESS);
        key.setString("KITHOME", "old home");
        key.setString("KITPATH", "/usr/bin");
        os::RegistryKey uninstall;
        ASSERT_EQ(uninstall.create(os::RegistryHive::LocalMachine, WindowsInstaller::kUninstallKey,
                                   os::KEY_WRITE),
                  os::ERROR_SUCCESS);
        before = snapshot(world + "/");
        before.erase("tmp");
    }

    Snapshot now() {
        Snapshot s = snapshot(world + "/");
        for (auto it = s.begin(); it != s.end();)
            it = it->first.rfind("tmp", 0) == 0 ? s.erase(it) : std::next(it);
        return s;
    }

    void load(WindowsInstaller& installer) {
        ASSERT_EQ(installer.loadPayloadArchive(archive.c_str(), 0, 0), 0);
        installer.description().document().parseXml(kDescription);
        installer.description().readFileSets(installer.archive());
        installer.description().readPages(false);
        installer.setVariable("DIR", target.c_str());
    }

    // Runs the installation in a child killed as set; true when it was killed.
    bool killedRun(int uiKill, int recordKill) {
        const pid_t child = ::fork();
        if (child == 0) {
            WindowsInstaller installer(0);
            load(installer);
            KillingUi ui;
            ui.killAt = uiKill;
            recordsToKillAt = recordKill;
            ActionLogWriter::setLineObserver(killAfterRecord);
            ::_exit(installer.performInstall(&ui, 0) == 0 ? 0 : 1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << "the install failed without a kill";
        }
        return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    }

    // The next run undoes what the killed one left; one that had finished is uninstalled
    // through its uninstall entry.
    void recoverAndCompare(const std::string& what) {
        {
            WindowsInstaller installer(0);
            load(installer);
            qktest::RecordingUiHandler ui;
            ui.messageAnswers = {true};
            RunFolder run;
            ASSERT_TRUE(installer.getRunFolder("Kill Kit", run, nullptr));
            installer.recoverUnfinishedRun(&ui, run);
            // A file the killed run recorded but never made is not a failure of the undo.
            for (const std::string& call : ui.calls)
                EXPECT_EQ(call.find("FAILED"), std::string::npos) << what << ": " << call;
        }
        Snapshot after = now();
        if (after != before && fs::exists(target + "/install.log")) {
            WindowsInstaller installer(0);
            ASSERT_EQ(installer.loadPayloadArchive((target + "/install.log").c_str(), 0, 1), 0);
            char line[512];
            installer.archive().uninstallFile()->readLine(line, sizeof line);
            installer.description().document().parseXml(kDescription);
            qktest::RecordingUiHandler ui;
            installer.uninstallFromLog(&ui, nullptr);
            installer.releaseArchive();
            os::RegistryKey uninstall;
            uninstall.open(os::RegistryHive::LocalMachine, WindowsInstaller::kUninstallKey,
                           os::KEY_WRITE);
            uninstall.deleteSubKey("Kill Kit");
            after = now();
            // Kept on purpose: the records of the installation.
            after.erase("target/install.log");
            after.erase("target/backup.bin");
        }
        EXPECT_EQ(after, before) << what;
        if (after == before)
            ++recovered;
    }

    qktest::TempDir dir;
    std::string archive;
    std::string world;
    std::string target;
    Snapshot before;
    int recovered = 0;
};

TEST_F(KillRecoveryTest, EveryKillPointCanBeUndone) {
    std::mt19937 random(7);
    std::string noise(1 << 20, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    qktest::ArchiveBuilder builder;
    builder.entry("run.sh", "#!/bin/sh\necho run\n")
        .entry("uninstaller", "#!/bin/sh\nexit 0\n")
        .entry("random.bin", noise)
        .entry("readme.txt", "Installed in [DIR].\n")
        .entry("big.txt", std::string(50 * 1024, 'n'))
        .entry("empty.txt", "no longer empty")
        .entry("uninstall.xml", kDescription);
    archive = dir.file("payload.bin");
    qktest::writeFile(archive, builder.end().str());

    int tried = 0;
    for (int n = 1;; ++n) {
        makeWorld("ui" + std::to_string(n));
        if (!killedRun(n, -1))
            break;
        ++tried;
        recoverAndCompare("killed at front-end call " + std::to_string(n));
    }
    const int uiPoints = tried;
    for (int n = 1;; ++n) {
        makeWorld("record" + std::to_string(n));
        if (!killedRun(-1, n))
            break;
        ++tried;
        recoverAndCompare("killed after record " + std::to_string(n));
    }
    EXPECT_GT(uiPoints, 20);
    EXPECT_EQ(recovered, tried);
    std::printf("kill points tried: %d (%d front-end calls, %d records), recovered: %d\n", tried,
                uiPoints, tried - uiPoints, recovered);
    ::unsetenv("QK_REGISTRY_ROOT");
    ::unsetenv("XDG_STATE_HOME");
    ::unsetenv("TMPDIR");
}

} // namespace
