#include "installer/engine/Installer.h"

#include "installer/engine/records/BackupFile.h"

#include "tests/installer/engine/BackupBytes.h"
#include "tests/installer/engine/DriverFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

// A reference to the shared backup header, so the built backups and the cut-header case slice the
// same bytes.
const std::string& kHeader = qktest::kBackupHeader;
using qktest::sumOf;

// Its PreUninstall program uses [DIR], which resolves only after the log's VAR line has set DIR;
// the expected runProgramAndWait call in the first test shows the resolved path.
const char* const kUninstallDescription =
    "<DravoGroupInstallation><ProductDesc></ProductDesc><Dialogs></Dialogs>"
    "<UninstallDialogs><CopyProgress></CopyProgress><Finish></Finish></UninstallDialogs>"
    "<PreUninstall><RunProgram>[DIR]\\stop.exe</RunProgram></PreUninstall>"
    "<DefValues></DefValues>"
    "</DravoGroupInstallation>";

class UninstallTest : public qktest::DriverTest {
protected:
    // Every test starts with the installation folder created, so records and backups can name
    // paths under it.
    void SetUp() override {
        root = p("inst");
        fs::create_directory(root);
    }

    // An action log of the records, with the usual head, opened as the uninstall mode opens it
    // (the description loader has read line 1).
    void openActionLog(const std::string& records, const std::string& backup = "") {
        // Head layout: the description path, then the backup path (an empty line when none is
        // given), then a count of one variable with its VAR line setting DIR to root, then the
        // caller's records.
        const std::string log = p("action.log");
        qktest::writeFile(log, p("uninstall.xml") + "\r\n" + backup +
                                   "\r\nNUMVARS\t1\r\nVAR\tDIR\t" + root + "\r\n" + records);
        openLog(log);
        char line[512];
        ASSERT_NE(installer.archive().uninstallFile()->readLine(line, sizeof line), nullptr);
        parse(kUninstallDescription, true);
    }

    std::string root;
};

TEST_F(UninstallTest, EveryKindOfRecordIsUndone) {
    fs::create_directories(root + "/A/B/C");
    fs::create_directories(root + "/P/Q");
    qktest::writeFile(root + "/A/B/C/f.txt", "installed");
    qktest::writeFile(root + "/o.txt", "new");
    // The backup record for o.txt: a 16-bit length counting the path and its terminating zero (a
    // 20-character path gives 21), the path, and the zero. Then comes the 64-bit count 3, which
    // matches the three bytes of "old", then a checksum over "new", the content the file holds
    // now, then the saved bytes "old".
    qktest::ByteBuilder backup;
    const std::string over = root + "\\o.txt";
    backup.raw(kHeader).u16(static_cast<uint16_t>(over.size() + 1)).raw(over).u8(0);
    backup.u64(3).u32(sumOf("new")).raw("old").u16(1).u8(0);
    qktest::writeFile(p("b.bak"), backup.str());
    const std::string r = root;
    // Besides well-formed records, the log holds a REG record, an empty line, a junk line, and a
    // DIR line with doubled tabs. The run must still return 0, and the doubled-tab record must
    // still remove P.
    openActionLog("DIR\t2\t" + r +
                      "\\A\\B\\C\\\r\n"
                      "FILE\tCREATE\t" +
                      r +
                      "\\A\\B\\C\\f.txt\r\n"
                      "FILE\tOVER\t" +
                      over +
                      "\r\n"
                      "REG\tCREATE\tkey\r\n\r\nsomething else\r\n"
                      "DIR\t\t1\t\t" +
                      r +
                      "\\P\\\r\n"
                      "DIR\t1\t" +
                      r +
                      "\\P\\Q\\\r\n"
                      "ENV\tADD\tPATH\t;x  \r\n"
                      "INI\tCREATE\t/q.ini\ts\tk\tv\r\n"
                      "SHORTCUT\tCREATE\t/l.lnk\r\n",
                  p("b.bak"));
    // Neither the REG record nor the junk lines produce a call or an error.
    EXPECT_EQ(installer.uninstallFromLog(&ui, nullptr), 0);

    EXPECT_EQ(qktest::readFile(root + "/o.txt"), "old");
    // A DIR count of 2 takes the folder and one parent, so C and B go and A stays.
    EXPECT_FALSE(fs::exists(root + "/A/B"));
    EXPECT_TRUE(fs::is_directory(root + "/A"));
    EXPECT_FALSE(fs::exists(root + "/P"));
    // The variables of the installation resolve the pre-uninstall programs.
    EXPECT_EQ(
        installer.calls,
        (Lines{"runProgramAndWait(" + r + "\\stop.exe, , 60000)",
               "removeShortcut(CREATE\t/l.lnk, ui)", "restoreIniEntry(CREATE\t/q.ini\ts\tk\tv, ui)",
               "restoreEnvironmentVariable(ADD\tPATH\t;x, ui)", "broadcastEnvironmentChange()"}));
    // The restore line comes before the "Uninstalling" status, so the backup is put back before
    // the record walk. Each list line follows a fileProgress call, and folder names lose their
    // trailing backslash. Folders of later records (P\Q, then P) are removed before those of the
    // first record.
    EXPECT_EQ(ui.calls, (Lines{"fileProgress(null, null, 0, 0)",
                               "addListLine(null, null, Restore " + over + ", 0, 0)",
                               "setStatusText(Uninstalling)", "fileProgress(null, null, 0, 0)",
                               "addListLine(null, null, Delete " + r + "\\A\\B\\C\\f.txt, 0, 0)",
                               "fileProgress(null, null, 0, 0)",
                               "addListLine(null, null, Remove " + r + "\\P\\Q, 0, 0)",
                               "fileProgress(null, null, 0, 0)",
                               "addListLine(null, null, Remove " + r + "\\P, 0, 0)",
                               "fileProgress(null, null, 0, 0)",
                               "addListLine(null, null, Remove " + r + "\\A\\B\\C, 0, 0)",
                               "fileProgress(null, null, 0, 0)",
                               "addListLine(null, null, Remove " + r + "\\A\\B, 0, 0)",
                               "setStatusText(Updating environment)",
                               "setStatusText(The uninstall was successful.)"}));
}

TEST_F(UninstallTest, FailuresAreListedAndTheWalkGoesOn) {
    fs::create_directories(root + "/A/B");
    qktest::writeFile(root + "/A/B/user.txt", "added by the user");
    const std::string r = root;
    // The folder record counts two levels, so both A\B and A are tried, and both fail because
    // user.txt stays inside. The missing gone.txt adds no line.
    openActionLog("DIR\t2\t" + r + "\\A\\B\\\r\nFILE\tCREATE\t" + r + "\\gone.txt\r\n");
    EXPECT_EQ(installer.uninstallFromLog(&ui, nullptr), -1);
    // A created file that is not there any more (the run died before making it, or an
    // interrupted uninstall removed it) leaves nothing to undo; a folder the user filled does.
    EXPECT_EQ(ui.callsNamed("addListLine"),
              (Lines{"addListLine(null, null, FAILED to remove " + r + "\\A\\B, 0, 0)",
                     "addListLine(null, null, FAILED to remove " + r + "\\A, 0, 0)"}));
    EXPECT_EQ(ui.calls.back(), "setStatusText(There were errors during the uninstall.)");
    EXPECT_TRUE(installer.callsNamed("broadcastEnvironmentChange").empty());
    EXPECT_TRUE(qktest::fileExists(root + "/A/B/user.txt"));
}

// An empty file and the first 12 header bytes both count as an empty backup. The UI may be null
// here.
TEST_F(UninstallTest, ABackupCutInItsHeaderHeldNothingToPutBack) {
    // A run that died while it began its backup: nothing was saved, nothing is lost.
    for (const size_t length : {size_t(0), size_t(12)}) {
        qktest::writeFile(p("b.bak"), kHeader.substr(0, length));
        openActionLog("", p("b.bak"));
        EXPECT_EQ(installer.uninstallFromLog(nullptr, nullptr), 0) << length;
        EXPECT_FALSE(installer.restoreFailed()) << length;
    }
    // Anything else that is not a backup is not taken for an empty one.
    qktest::writeFile(p("b.bak"), "not a backup");
    openActionLog("", p("b.bak"));
    EXPECT_EQ(installer.uninstallFromLog(nullptr, nullptr), -1);
    EXPECT_TRUE(installer.restoreFailed());
}

// The log holds nothing for o.txt but the OVER record, so the old content can come only from the
// backup.
TEST_F(UninstallTest, OverwrittenFilesOnlyComeBackFromTheBackup) {
    const std::string over = root + "\\o.txt";
    qktest::writeFile(root + "/o.txt", "new");
    qktest::ByteBuilder backup;
    backup.raw(kHeader).u16(static_cast<uint16_t>(over.size() + 1)).raw(over).u8(0);
    backup.u64(3).u32(sumOf("new")).raw("old").u16(1).u8(0);
    qktest::writeFile(p("b.bak"), backup.str());
    openActionLog("FILE\tOVER\t" + over + "\r\n", p("b.bak"));
    EXPECT_EQ(installer.uninstallFromLog(nullptr, nullptr), 0);
    EXPECT_EQ(qktest::readFile(root + "/o.txt"), "old");
    EXPECT_TRUE(qktest::fileExists(root + "/o.txt"));
}

TEST_F(UninstallTest, LongLinesAreReadWholeOrNotAtAll) {
    const std::string deep = root + "/" + std::string(200, 'd');
    fs::create_directories(deep);
    const std::string file = deep + "/" + std::string(100, 'f');
    qktest::writeFile(file, "x");
    qktest::writeFile(root + "/short", "x");
    // A cut copy of an overlong record must not be taken for a shorter path.
    openActionLog("FILE\tCREATE\t" + file + "\r\nFILE\tCREATE\t" + root + "/short" +
                  std::string(5000, 'z') + "\r\n");
    EXPECT_EQ(installer.uninstallFromLog(&ui, nullptr), 0);
    EXPECT_FALSE(qktest::fileExists(file));
    EXPECT_TRUE(qktest::fileExists(root + "/short"));
}

TEST_F(UninstallTest, ALogCutOffInItsLastLineIgnoresThatLine) {
    qktest::writeFile(root + "/abc", "not the installed file");
    qktest::writeFile(root + "/abcdef.txt", "installed");
    // The last record lacks its \r\n. root/abc exists, so acting on the record would show as a
    // missing file and a list line.
    openActionLog("FILE\tCREATE\t" + root + "/abc");
    EXPECT_EQ(installer.uninstallFromLog(&ui, nullptr), 0);
    EXPECT_TRUE(qktest::fileExists(root + "/abc"));
    EXPECT_TRUE(ui.callsNamed("addListLine").empty());
}

TEST_F(UninstallTest, NothingToReadFrom) {
    // No log was opened: the call fails with -1 and the handler is never called.
    EXPECT_EQ(installer.uninstallFromLog(&ui, nullptr), -1);
    EXPECT_TRUE(ui.calls.empty());
}

// An installation, then its uninstall in a later run from the action log it left.
TEST_F(UninstallTest, InstallThenUninstallInAnotherRun) {
    // b.txt exists before the install, so overwriting it gives the backup something to restore.
    qktest::writeFile(root + "/b.txt", "old b");
    installer.setVariable("DIR", root.c_str());
    const std::string install =
        "<DravoGroupInstallation><ProductDesc></ProductDesc>"
        "<Installation><Uninstall><InstallLogFile>[DIR]\\install.log</InstallLogFile>"
        "<InstallBackupFile>[DIR]\\backup.bin</InstallBackupFile>"
        "<UninstallXmlFile>[DIR]\\uninstall.xml</UninstallXmlFile></Uninstall></Installation>"
        "<Dialogs><A></A></Dialogs><FileSet Name=\"S\"><FN Dest=\"[DIR]\\x\\y\">a.txt</FN>"
        "<FN Dest=\"[DIR]\">b.txt</FN><FN Dest=\"[DIR]\" Alias=\"uninstall\">uninstall.xml</FN>"
        "</FileSet></DravoGroupInstallation>";
    // a.txt lands in x\y, making folders that the uninstall must remove. The uninstall description
    // itself is installed as uninstall.xml.
    load(install, {{"a.txt", "new a"}, {"b.txt", "new b"}, {"uninstall", kUninstallDescription}});
    ASSERT_EQ(installer.performInstall(&ui, 0), 0);
    ASSERT_EQ(qktest::readFile(root + "/b.txt"), "new b");

    // A second installer and handler stand for the later run; they share only the files on disk
    // with the first.
    qktest::DriverInstaller later;
    qktest::RecordingUiHandler laterUi;
    ASSERT_EQ(later.loadPayloadArchive((root + "/install.log").c_str(), 0, 1), 0);
    // The handler's run hook opens page 0. The checks after runInstallation expect the uninstall
    // to be done by then.
    laterUi.onRun = [&] { return later.runPage(0, &laterUi); };
    EXPECT_EQ(later.runInstallation(&laterUi, nullptr), 0);
    EXPECT_EQ(later.installResult(), 0);
    EXPECT_EQ(qktest::readFile(root + "/b.txt"), "old b");
    EXPECT_FALSE(fs::exists(root + "/x"));
    EXPECT_FALSE(fs::exists(root + "/uninstall.xml"));
    // Only the pre-uninstall program runs, with [DIR] resolved from the variables saved in the
    // log.
    EXPECT_EQ(later.calls, Lines{"runProgramAndWait(" + root + "\\stop.exe, , 60000)"});
    // The uninstall's last page finishes without post-install actions.
    EXPECT_EQ(later.next(&laterUi), 0);
    EXPECT_EQ(later.getCurrentPageIndex(), 1);
    EXPECT_EQ(later.next(&laterUi), 0);
    EXPECT_TRUE(later.isFinished());
    // Still one call: finishing the last page adds no post-install actions.
    EXPECT_EQ(later.calls.size(), 1u);
    later.releaseArchive();
}

} // namespace
