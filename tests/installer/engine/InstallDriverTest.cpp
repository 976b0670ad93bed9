/*
 * Tests of the install driver. Each test gives the DriverTest installer a payload archive and a
 * description, with the variable DIR set to an "inst" folder under the test's directory. It then
 * runs performInstall, or one of the environment, .ini and shortcut passes, and compares
 * install.log and backup.bin byte for byte, along with the calls recorded by the scripted
 * installer and the recording front end. The scripted answers (applyAnswer, broadcastAnswer,
 * applyRecord) and the front end's messageAnswers are set before a run and decide how the run
 * goes.
 */
#include "installer/engine/Installer.h"

#include "installer/engine/InstallPaths.h"
#include "installer/engine/records/ActionLog.h"
#include "installer/engine/records/BackupFile.h"

#include "BackupBytes.h"
#include "DriverFixture.h"
#include "MemoryLogger.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

// Every expected backup file begins with these header bytes, taken from the shared backup helpers.
const std::string& kHeader = qktest::kBackupHeader;
using qktest::sumOf;

// The sum field of a created file's record.
std::string sumField(const std::string& content) {
    // Eight zero-padded lowercase hex digits plus the terminator fit in 16 bytes, so a sum of 0x1f
    // is written as "0000001f".
    char hex[16];
    std::snprintf(hex, sizeof hex, "%08x", sumOf(content));
    return hex;
}

// A backup record's name field: the path, then the facets of a 0644 file of this process.
std::string backupName(const std::string& path) {
    // A NUL separates the path from its facets: type, the mode 644 that SetUp's umask of 022 gives
    // new files, then the effective user and group ids.
    return path + std::string(1, '\0') + "file 644 " + std::to_string(::geteuid()) + " " +
           std::to_string(::getegid());
}

// Wraps a body in a complete document: product name "Quon Kit", the uninstall file names
// install.log, backup.bin and uninstall.xml under [DIR], and one dialog; a test that leaves these
// names out must build its own document.
std::string description(const std::string& body) {
    return "<DravoGroupInstallation><ProductDesc><Fullname>Quon Kit</Fullname></ProductDesc>"
           "<Installation><Uninstall><InstallLogFile>[DIR]\\install.log</InstallLogFile>"
           "<InstallBackupFile>[DIR]\\backup.bin</InstallBackupFile>"
           "<UninstallXmlFile>[DIR]\\uninstall.xml</UninstallXmlFile></Uninstall></Installation>"
           "<Dialogs><A></A></Dialogs>" +
           body + "</DravoGroupInstallation>";
}

// Three files: one into two new directories, one over an existing file, one into a directory
// made for the first; then one change of each other kind.
const char* const kThreeFiles = R"(<FileSet Name="S">
    <FN Dest="[DIR]\x">c.txt</FN><FN Dest="[DIR]">b.txt</FN><FN Dest="[DIR]\x\y">a.txt</FN>
  </FileSet>
  <Environment><Append VarName="PATH" IsPath="0">[DIR]\\bin</Append></Environment>
  <IniFiles><Add FileName="[DIR]\q.ini" Section="S" Key="K">v</Add></IniFiles>
  <Shortcuts><add Type="Uninstall" Dest="[DIR]\menu">Remove.lnk</add></Shortcuts>)";

// Runs the driver against an install root that SetUp only names: each test creates the root itself
// when it needs it.
class InstallDriverTest : public qktest::DriverTest {
protected:
    void SetUp() override {
        ::umask(022);
        root = p("inst");
        installer.setVariable("DIR", root.c_str());
    }
    void loadThreeFiles() {
        // b.txt already holds "old b", so it is installed as an overwrite with a backup, while
        // a.txt and c.txt are created.
        std::filesystem::create_directory(root);
        qktest::writeFile(root + "/b.txt", "old b");
        load(description(kThreeFiles), {{"a.txt", "new a"}, {"b.txt", "new b"}, {"c.txt", "c"}});
        // Each scripted apply of an environment, .ini or shortcut change reports this record, and
        // it appears in the log after ENV, INI or SHORTCUT.
        installer.applyRecord = "CREATE\t" + root + "\\thing";
    }

    // The run folder the installer keeps its records in while it runs.
    std::string runFolder(const char* product = "Quon Kit") const {
        // getRunFolder points XDG_STATE_HOME at the test's "state" folder, so the run folder lies
        // here, keyed by the product's full name.
        return p("state") + "/kitsetup/" + runFolderKey(product);
    }

    std::string root;
};

TEST_F(InstallDriverTest, AnInstallationIsRecordedByteForByte) {
    loadThreeFiles();
    // The three files are listed as a, b, c, the reverse of their order in the set; index and
    // count go to the front end.
    EXPECT_EQ(installer.performInstall(&ui, 0), 0);

    EXPECT_EQ(qktest::readFile(root + "/x/y/a.txt"), "new a");
    EXPECT_EQ(qktest::readFile(root + "/b.txt"), "new b");
    EXPECT_EQ(qktest::readFile(root + "/x/c.txt"), "c");
    const std::string r = root;
    // The log's first two lines name the uninstall description and the backup, then the variables
    // follow. "DIR\t2" records the two directory levels x and y made for a.txt, and c.txt's x
    // needs no record of its own. The menu folder adds "DIR\t1".
    EXPECT_EQ(qktest::readFile(root + "/install.log"),
              r + "\\uninstall.xml\r\n" + r + "\\backup.bin\r\nNUMVARS\t1\r\nVAR\tDIR\t" + r +
                  "\r\nDIR\t2\t" + r + "\\x\\y\\\r\nFILE\tCREATE\t" + r + "\\x\\y\\a.txt\t" +
                  sumField("new a") + "\r\nFILE\tOVER\t" + r + "\\b.txt\r\nFILE\tCREATE\t" + r +
                  "\\x\\c.txt\t" + sumField("c") + "\r\nENV\tCREATE\t" + r +
                  "\\thing\r\nINI\tCREATE\t" + r + "\\thing\r\nDIR\t1\t" + r +
                  "\\menu\\\r\nSHORTCUT\tCREATE\t" + r + "\\thing\r\n");
    qktest::ByteBuilder backup;
    const std::string b = r + "\\b.txt";
    const std::string name = backupName(b);
    // The name field's length counts its terminating NUL, which the u8(0) after it writes.
    backup.raw(kHeader).u16(static_cast<uint16_t>(name.size() + 1)).raw(name).u8(0);
    // The record keeps the old length 5 and the old bytes, but the sum of the new content "new b".
    backup.u64(5).u32(sumOf("new b")).raw("old b").u16(1).u8(0);
    EXPECT_EQ(qktest::readFile(root + "/backup.bin"), backup.str());
    // Both were moved out of the run folder, not copied.
    EXPECT_TRUE(fs::is_empty(runFolder()));

    // Progress is given before each of the three files and at the end: 1*100/3 is 33 and 2*100/3
    // is 66.
    EXPECT_EQ(ui.callsNamed("setOverallProgress"),
              (Lines{"setOverallProgress(0)", "setOverallProgress(33)", "setOverallProgress(66)",
                     "setOverallProgress(100)"}));
    EXPECT_EQ(ui.callsNamed("addListLine"),
              (Lines{"addListLine(a.txt, a.txt, Create " + r + "\\x\\y\\a.txt, 0, 3)",
                     "addListLine(null, null, Back up " + b + ", 0, 0)",
                     "addListLine(b.txt, b.txt, Overwrite " + b + ", 1, 3)",
                     "addListLine(c.txt, c.txt, Create " + r + "\\x\\c.txt, 2, 3)"}));
    EXPECT_EQ(ui.callsNamed("setStatusText"),
              (Lines{"setStatusText(" + r + "\\x\\y\\a.txt)", "setStatusText(" + b + ")",
                     "setStatusText(" + r + "\\x\\c.txt)",
                     "setStatusText(Updating environment variables)",
                     "setStatusText(Updating .ini files)", "setStatusText(Creating shortcuts)",
                     "setStatusText(The installation was successful.)"}));
    EXPECT_EQ(installer.callsNamed("applyEnvironmentVariable"),
              Lines{"applyEnvironmentVariable(PATH, " + r + "\\bin, 2, 2048, ui, 1)"});
    EXPECT_EQ(installer.callsNamed("applyIniEntry"),
              Lines{"applyIniEntry(" + r + "\\q.ini, S, K, v, 1, 2048, ui, 0)"});
    EXPECT_EQ(installer.callsNamed("createShortcut"),
              Lines{"createShortcut(3, " + r +
                    "\\menu\\Remove.lnk, , Dravo Group installer "
                    "shortcut, null, , 2048, ui)"});
    EXPECT_EQ(installer.callsNamed("broadcastEnvironmentChange").size(), 1u);
    EXPECT_EQ(installer.callsNamed("onFileInstalled").size(), 3u);
    EXPECT_EQ(installer.callsNamed("writeUninstallEntry").size(), 1u);
    EXPECT_TRUE(ui.callsNamed("messageBox").empty());
}

// With no files and no other changes, the run still writes its records, and progress goes straight
// to 100.
TEST_F(InstallDriverTest, AnEmptyFileTableCanStillSucceed) {
    std::filesystem::create_directory(root);
    load(description(""));
    EXPECT_EQ(installer.performInstall(&ui, 0), 0);
    EXPECT_EQ(qktest::readFile(root + "/install.log"),
              root + "\\uninstall.xml\r\n" + root + "\\backup.bin\r\nNUMVARS\t1\r\nVAR\tDIR\t" +
                  root + "\r\n");
    // A backup with no records still has the 42 bytes this test expects.
    EXPECT_EQ(qktest::readFile(root + "/backup.bin").size(), 42u);
    EXPECT_EQ(ui.callsNamed("setOverallProgress"), Lines{"setOverallProgress(100)"});
}

// Without Fullname the run folder key is made from an empty product name, and without the
// Uninstall names the records cannot be moved out of it.
TEST_F(InstallDriverTest, WithoutTheDescriptionsNamesTheFilesStayInTheRunFolder) {
    load("<DravoGroupInstallation><ProductDesc></ProductDesc><Dialogs><A></A></Dialogs>"
         "</DravoGroupInstallation>");
    EXPECT_EQ(installer.performInstall(&ui, 0), 0);
    // Kept under names that the next run does not take for an unfinished one.
    std::vector<std::string> kept;
    for (const auto& entry : fs::directory_iterator(runFolder("")))
        kept.push_back(entry.path().filename().string());
    std::sort(kept.begin(), kept.end());
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].rfind("backup.bin.", 0), 0u);
    EXPECT_EQ(kept[1].rfind("install.log.", 0), 0u);
    // The first two lines are empty because the description names no uninstall description and no
    // backup.
    EXPECT_EQ(qktest::readFile(runFolder("") + "/" + kept[1]),
              "\r\n\r\nNUMVARS\t1\r\nVAR\tDIR\t" + root + "\r\n");
    EXPECT_EQ(qktest::readFile(runFolder("") + "/" + kept[0]).size(), 42u);
}

// previousVersionInstalled stays true in every round, so each accepted uninstall is followed by
// the second question.
TEST_F(InstallDriverTest, APreviousVersion) {
    load(description(""));
    installer.previousVersionInstalled = true;
    const std::string question =
        "A previous version of Quon Kit is already installed. This version must be\n"
        "uninstalled before the installation can continue.\n\nPress Ok to uninstall the previous "
        "version or Cancel to abort the installation.";
    const std::string notRemoved = "The previous version was not uninstalled properly.\nPress "
                                   "Ok to continue this installation or Cancel to abort.";
    ui.messageAnswers = {false};
    // Refusing the first question cancels before any temporary name is taken.
    EXPECT_EQ(installer.performInstall(&ui, 0), -1);
    EXPECT_TRUE(installer.isCancelled());
    EXPECT_EQ(ui.calls, Lines{"messageBox(" + question + ", 0)"});
    EXPECT_EQ(installer.tempNames, 0);

    // Still there after its uninstaller: asked again.
    installer.setCancelled(false);
    ui.calls.clear();
    // The answers are used in order: yes runs the previous uninstaller, and no to the second
    // question cancels.
    ui.messageAnswers = {true, false};
    EXPECT_EQ(installer.performInstall(&ui, 0), -1);
    EXPECT_TRUE(installer.isCancelled());
    EXPECT_EQ(ui.callsNamed("messageBox"),
              (Lines{"messageBox(" + question + ", 0)", "messageBox(" + notRemoved + ", 0)"}));

    installer.setCancelled(false);
    installer.calls.clear();
    // Answering yes to both questions lets the run go on. The root is created only now, because
    // the earlier rounds end before it is needed.
    ui.messageAnswers = {true, true};
    std::filesystem::create_directory(root);
    EXPECT_EQ(installer.performInstall(&ui, 0), 0);
    EXPECT_FALSE(installer.isCancelled());
    EXPECT_EQ(installer.callsNamed("runPreviousUninstaller").size(), 1u);
}

// Without its records nothing could be undone: nothing is changed, and the run says why.
TEST_F(InstallDriverTest, WithoutItsRecordsNothingIsChanged) {
    std::filesystem::create_directory(root);
    load(description(kThreeFiles), {{"a.txt", "new a"}, {"b.txt", "new b"}, {"c.txt", "c"}});
    // Each case must return -1, leave the root empty, apply no environment change, show exactly
    // one message of type 1 naming the reason, and leave the run not cancelled; the recorded calls
    // are cleared for the next case.
    const auto expectNothingChanged = [&](const std::string& reason) {
        EXPECT_EQ(installer.performInstall(&ui, 0), -1) << reason;
        EXPECT_TRUE(fs::is_empty(root)) << reason;
        EXPECT_TRUE(installer.callsNamed("applyEnvironmentVariable").empty()) << reason;
        ASSERT_EQ(ui.callsNamed("messageBox").size(), 1u) << reason;
        EXPECT_EQ(ui.callsNamed("messageBox")[0],
                  "messageBox(The installation cannot keep its records of the changes it makes (" +
                      reason + ").\nNothing was changed., 1)");
        EXPECT_FALSE(installer.isCancelled());
        ui.calls.clear();
    };
    installer.runFolderFails = true;
    expectNothingChanged("no folder for the test");
    installer.runFolderFails = false;
    // A link at the backup's name is not followed.
    fs::create_directories(runFolder());
    // The backup is then created where a link already stands, and the run must fail without
    // creating the link's target.
    fs::create_symlink(p("elsewhere"), runFolder() + "/backup.bin");
    expectNothingChanged("the backup file " + runFolder() + "/backup.bin cannot be created");
    EXPECT_FALSE(qktest::fileExists(runFolder() + "/install.log"));
    EXPECT_FALSE(fs::exists(p("elsewhere")));
}

TEST_F(InstallDriverTest, AFailureKeptByTheUser) {
    loadThreeFiles();
    // With applyAnswer false the PATH change is the first failure, and the false in messageAnswers
    // answers the undo question, so the changes are kept.
    installer.applyAnswer = false; // the environment change fails
    ui.messageAnswers = {false};
    // Kept, but still a failed install.
    EXPECT_EQ(installer.performInstall(&ui, 0), -1);
    EXPECT_EQ(ui.callsNamed("messageBox"),
              Lines{"messageBox(An error occurred during the installation.\nDo you want to undo "
                    "changes made to your system?\n, 2)"});
    EXPECT_EQ(ui.callsNamed("setStatusText").back(),
              "setStatusText(There were errors during the installation.)");
    EXPECT_EQ(qktest::readFile(root + "/b.txt"), "new b");
    EXPECT_TRUE(qktest::fileExists(root + "/install.log"));
    // The kept changes still get an uninstall entry, so they can be removed later.
    EXPECT_EQ(installer.callsNamed("writeUninstallEntry").size(), 1u);
    // A failed apply ends its element's children; no broadcast after a failure.
    EXPECT_TRUE(installer.callsNamed("broadcastEnvironmentChange").empty());
}

TEST_F(InstallDriverTest, AFailureUndoneAtOnce) {
    loadThreeFiles();
    // Only the broadcast after the environment pass fails; answering yes undoes everything the run
    // did.
    installer.broadcastAnswer = false;
    ui.messageAnswers = {true};
    EXPECT_EQ(installer.performInstall(&ui, 0), -1);
    // Everything is back as it was: created files and directories gone, the old content back.
    EXPECT_EQ(qktest::readFile(root + "/b.txt"), "old b");
    EXPECT_FALSE(std::filesystem::exists(root + "/x"));
    EXPECT_FALSE(std::filesystem::exists(root + "/menu"));
    EXPECT_FALSE(qktest::fileExists(root + "/install.log"));
    EXPECT_TRUE(fs::is_empty(runFolder()));
    EXPECT_TRUE(installer.callsNamed("writeUninstallEntry").empty());
    // The undo hands each change's record, as applyRecord gave it, back to the scripted restore
    // operations.
    EXPECT_EQ(installer.callsNamed("restoreEnvironmentVariable"),
              Lines{"restoreEnvironmentVariable(CREATE\t" + root + "\\thing, ui)"});
    EXPECT_EQ(installer.callsNamed("removeShortcut"),
              Lines{"removeShortcut(CREATE\t" + root + "\\thing, ui)"});
    // Undoing runs as an uninstall and then leaves uninstall mode, so later checks see an ordinary
    // installer.
    EXPECT_FALSE(installer.isUninstalling());
    EXPECT_EQ(ui.callsNamed("setStatusText").back(),
              "setStatusText(The uninstall was successful.)");
}

// The eight FN entries across both sets make the count 8. Refusals give FAILED lines but only make
// the run return -1 once the user keeps the changes.
TEST_F(InstallDriverTest, FilesThatCannotBeInstalledAsDescribedAreNotWritten) {
    std::filesystem::create_directory(root);
    qktest::writeFile(root + "/kept.txt", "precious");
    load(description(R"(<FileSet Name="S">
        <FN Dest="[DIR]">kept.txt</FN>
        <FN Dest="[NOPE]\z">z.txt</FN>
        <FN Dest="[DIR]" ExpandVarsInFile="1">missing.cfg</FN>
        <FN Dest="[DIR]" ExpandVarsInFile="1">good.cfg</FN>
        <FN Dest="[DIR]" ExpandVarsInFile="1">big.cfg</FN>
        <FN Dest="[DIR]" Condition="0">skipped.txt</FN>
        <FN Dest="">nowhere.txt</FN>
      </FileSet><FileSet Name="Off" Condition="0"><FN Dest="[DIR]">off.txt</FN></FileSet>)"),
         {{"missing.cfg", "dir=[DIR] and [NOPE]"},
          {"good.cfg", "dir=[DIR]"},
          {"big.cfg", std::string(512, '[')},
          {"skipped.txt", "s"},
          {"off.txt", "o"}});
    ui.messageAnswers = {false};
    // The single false in messageAnswers declines the undo, so the files written remain for the
    // checks below.
    EXPECT_EQ(installer.performInstall(&ui, 0), -1); // kept, but failed
    EXPECT_EQ(qktest::readFile(root + "/good.cfg"), "dir=" + root);
    // 512 brackets naming no variable are copied unchanged.
    EXPECT_EQ(qktest::readFile(root + "/big.cfg"), std::string(512, '['));
    // The entry kept.txt is not in the archive: the file there stays as it was.
    EXPECT_EQ(qktest::readFile(root + "/kept.txt"), "precious");
    // Brackets that name no variable are content like any other.
    EXPECT_EQ(qktest::readFile(root + "/missing.cfg"), "dir=" + root + " and [NOPE]");
    // The Condition="0" entry, the set turned off and the entry with an empty Dest get no list
    // lines, so only five of eight indices appear.
    EXPECT_FALSE(qktest::fileExists(root + "/skipped.txt"));
    EXPECT_FALSE(qktest::fileExists(root + "/off.txt"));
    EXPECT_FALSE(std::filesystem::exists(p("z")));
    const Lines lines = ui.callsNamed("addListLine");
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "addListLine(big.cfg, big.cfg, Create " + root + "\\big.cfg, 2, 8)");
    EXPECT_EQ(lines[1], "addListLine(good.cfg, good.cfg, Create " + root + "\\good.cfg, 3, 8)");
    EXPECT_EQ(lines[2],
              "addListLine(missing.cfg, missing.cfg, Create " + root + "\\missing.cfg, 4, 8)");
    // An unset variable leaves [NOPE] in the destination, and nothing is written under the test
    // folder.
    EXPECT_EQ(lines[3], "addListLine(z.txt, z.txt, FAILED to Create [NOPE]\\z\\z.txt, 5, 8)");
    EXPECT_EQ(lines[4],
              "addListLine(kept.txt, kept.txt, FAILED to Overwrite " + root + "\\kept.txt, 6, 8)");
    // The refused files leave no record behind.
    const std::string log = qktest::readFile(root + "/install.log");
    EXPECT_EQ(log.find("kept.txt"), std::string::npos);
}

// ExpandVarsInFile="" still turns expansion on: the backup records the old length 3 and the sum of
// the expanded "at " + root, not of the archive's "at [DIR]".
TEST_F(InstallDriverTest, AnExpandedFileIsBackedUpWithTheSumOfWhatWasWritten) {
    std::filesystem::create_directory(root);
    qktest::writeFile(root + "/a.cfg", "old");
    load(description(R"(<FileSet Name="S"><FN Dest="[DIR]" ExpandVarsInFile="">a.cfg</FN>
        </FileSet>)"),
         {{"a.cfg", "at [DIR]"}});
    EXPECT_EQ(installer.performInstall(&ui, 0), 0);
    qktest::ByteBuilder backup;
    const std::string path = backupName(root + "\\a.cfg");
    backup.raw(kHeader).u16(static_cast<uint16_t>(path.size() + 1)).raw(path).u8(0);
    backup.u64(3).u32(sumOf("at " + root)).raw("old").u16(1).u8(0);
    EXPECT_EQ(qktest::readFile(root + "/backup.bin"), backup.str());
}

// A front end that asks to stop once a file's list line or progress names this key.
class StoppingUi : public qktest::RecordingUiHandler {
public:
    // The key whose list line or progress ends the loop.
    std::string stopAt;
    // Chooses which callback answers 1; the other always answers 0.
    bool onProgress = false;
    int fileProgress(const char* key, const char* name, int index, int count) override {
        RecordingUiHandler::fileProgress(key, name, index, count);
        // Recorded first, so the stopping call still appears among the calls.
        return onProgress && key != nullptr && stopAt == key ? 1 : 0;
    }
    int addListLine(const char* key, const char* name, const char* text, int index,
                    int count) override {
        RecordingUiHandler::addListLine(key, name, text, index, count);
        return !onProgress && key != nullptr && stopAt == key ? 1 : 0;
    }
};

// Each mode uses a new installer and a freshly emptied root, and reads only the file sets, so a
// run begins with no state from the pass before.
TEST_F(InstallDriverTest, TheHandlerCanEndTheFileLoop) {
    for (const bool onProgress : {false, true}) {
        SCOPED_TRACE(onProgress ? "file progress" : "list line");
        fs::remove_all(root);
        fs::create_directory(root);
        qktest::DriverInstaller run;
        run.folder = dir.path();
        // Gives the progress pass temporary names different from the tmp0, tmp1 files the first
        // pass left in the shared folder.
        run.tempNames = onProgress ? 10 : 0;
        run.setVariable("DIR", root.c_str());
        qktest::writeFile(p("payload.bin"),
                          qktest::ArchiveBuilder().entry("a", "1").entry("b", "2").end().str());
        ASSERT_EQ(run.loadPayloadArchive(p("payload.bin").c_str(), 0, 0), 0);
        run.description().document().parseXml(
            description("<FileSet Name=\"S\"><FN Dest=\"[DIR]\">b</FN><FN Dest=\"[DIR]\">a</FN>"
                        "</FileSet>")
                .c_str());
        run.description().readFileSets(run.archive());
        StoppingUi stopping;
        // The files are taken a, then b, so stopping at a means b is never reached.
        stopping.stopAt = "a";
        stopping.onProgress = onProgress;
        // A stop asked by the handler ends the file loop without failing the run.
        EXPECT_EQ(run.performInstall(&stopping, 0), 0);
        // The file at hand is written only when its list line stopped the loop.
        EXPECT_EQ(qktest::fileExists(root + "/a"), !onProgress);
        EXPECT_FALSE(qktest::fileExists(root + "/b"));
        // The second status text is the environment step, so the later passes still run after the
        // loop ends.
        EXPECT_EQ(stopping.callsNamed("setStatusText")[1],
                  "setStatusText(Updating environment variables)");
    }
}

TEST(CreateDirectories, CountsTheLevelsItMade) {
    qktest::TempDir dir;
    int levels = -1;
    // A final component with no separator after it is a file name: only a and b are made, so two
    // levels.
    EXPECT_EQ(createDirectories((dir.path() + "\\a\\b\\c").c_str(), &levels), 0);
    EXPECT_EQ(levels, 2); // c has no separator behind it
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() + "/a/b"));
    EXPECT_FALSE(std::filesystem::exists(dir.path() + "/a/b/c"));
    // The directories exist already, so no level is counted.
    EXPECT_EQ(createDirectories((dir.path() + "/a/b/").c_str(), &levels), 0);
    EXPECT_EQ(levels, 0);
    // A drive root has nothing to make, so it succeeds with zero levels.
    EXPECT_EQ(createDirectories("C:\\", &levels), 0);
    EXPECT_EQ(levels, 0);
    qktest::writeFile(dir.file("file"), "");
    // A plain file at the test folder's top level does not stand in the way of new/file, a
    // different path.
    EXPECT_EQ(createDirectories((dir.path() + "/new/file/x/").c_str(), &levels), 0);
    qktest::writeFile(dir.file("new/plain"), "");
    // A plain file where a directory must go fails the chain, and levels stays 0.
    EXPECT_EQ(createDirectories((dir.path() + "/new/plain/x/").c_str(), &levels), -1);
    EXPECT_EQ(levels, 0);
    // A single 300-character component cannot be made.
    EXPECT_EQ(createDirectories((dir.path() + "/" + std::string(300, 'd') + "/").c_str(), &levels),
              -1);
    // What a failed chain made, as its record names it.
    EXPECT_EQ(existingDirectoryPart((dir.path() + "\\a\\b\\gone\\deeper\\").c_str()),
              dir.path() + "\\a\\b\\");
    // A relative path whose first component does not exist gives an empty result.
    EXPECT_EQ(existingDirectoryPart("relative\\gone\\"), "");
}

TEST(PerformInstall, NeedsAHandler) {
    qktest::DriverInstaller installer;
    // Without a handler the run fails before taking any temporary name.
    EXPECT_EQ(installer.performInstall(nullptr, 0), -1);
    EXPECT_EQ(installer.tempNames, 0);
    RunningAppsCheck check;
    check.add("x.exe");
    // With null arguments the check still answers true.
    EXPECT_TRUE(check.check(nullptr, nullptr));
}

class PassesTest : public InstallDriverTest {
protected:
    // Each pass writes to its own log here, so a test can read exactly what that pass recorded.
    void SetUp() override {
        InstallDriverTest::SetUp();
        ASSERT_TRUE(log.create(p("passes.log").c_str()));
    }
    // The lines written so far, without their CR LF.
    Lines logLines() const {
        Lines lines;
        const std::string text = qktest::readFile(p("passes.log"));
        // Splits the text at each CR LF.
        for (size_t at = 0; at < text.size();) {
            const size_t end = text.find("\r\n", at);
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    }
    ActionLogWriter log;
};

TEST_F(PassesTest, Shortcuts) {
    // Of the first element's six shortcuts, only ADD (whatever its case) and Remove.lnk are made.
    // Lower-case "file", a URL without a target, Condition="0" and the Remove element are skipped.
    load(description(R"(<Shortcuts>
        <Add Type="file" Dest="[DIR]" Target="t">lower-case type.lnk</Add>
        <Add Type="URL" Dest="[DIR]">no target.url</Add>
        <Add Type="File" Dest="[DIR]" Target="t" Condition="0">condition.lnk</Add>
        <Remove Type="File" Dest="[DIR]" Target="t">other element.lnk</Remove>
        <ADD Type="URL" Dest="[DIR]\\web" Target="http://a//b" Description="Site" Arguments="-x"
             StartPath="[DIR]\\\\s">Site.url</ADD>
        <Add Type="Uninstall" Dest="[DIR]">Remove.lnk</Add>
      </Shortcuts><Shortcuts><Add Type="File" Dest="[DIR]" Target="[DIR]\\t.exe">F.lnk</Add>
      </Shortcuts>)"));
    // Each successful create records "CREATE\tlink".
    installer.applyRecord = "CREATE\tlink";
    EXPECT_EQ(installer.installShortcuts(log, &ui), 0);
    const std::string r = root;
    // Type 2 is the URL, 3 the uninstall shortcut and 1 the file. Doubled separators are collapsed
    // in Dest and StartPath, but not in the URL target.
    EXPECT_EQ(installer.callsNamed("createShortcut"),
              (Lines{"createShortcut(2, " + r + "\\web\\Site.url, http://a//b, Site, -x, " + r +
                         "\\s, 2048, ui)",
                     "createShortcut(3, " + r +
                         "\\Remove.lnk, , Dravo Group installer shortcut, "
                         "null, , 2048, ui)",
                     "createShortcut(1, " + r + "\\F.lnk, " + r +
                         "\\t.exe, Dravo Group installer shortcut, null, , 2048, ui)"}));
    // The root was never created, so making root\web records two levels before the first shortcut.
    EXPECT_EQ(logLines(), (Lines{"DIR\t2\t" + r + "\\web\\", "SHORTCUT\tCREATE\tlink",
                                 "SHORTCUT\tCREATE\tlink", "SHORTCUT\tCREATE\tlink"}));
    // A failure leaves the rest of its element and goes on with the next.
    installer.calls.clear();
    installer.applyAnswer = false;
    // The failure ends the first element after Site.url, so Remove.lnk is not tried and F.lnk in
    // the next element is; the pass returns 1.
    EXPECT_EQ(installer.installShortcuts(log, &ui), 1);
    EXPECT_EQ(installer.callsNamed("createShortcut").size(), 2u);
}

// A path cut at a variable that is not set (or at its buffer) would name another place, the
// root folder for "[DESKTOP]": nothing is changed there, and the failure says why.
TEST_F(PassesTest, PathsCutShortChangeNothing) {
    // Each element's failure ends that element only: every case is listed.
    const std::string longName(600, 'n');
    // Unset DESKTOP, BIN, W and INI, and a 600-character name: each is in its own element, so
    // every failure is reached.
    load(description(
        R"(<Shortcuts><Add Type="File" Dest="[DESKTOP]" Target="t">A.desktop</Add></Shortcuts>
        <Shortcuts><Add Type="File" Dest="[DIR]" Target="[BIN]/t">A.desktop</Add></Shortcuts>
        <Shortcuts><Add Type="File" Dest="[DIR]" Target="t" StartPath="[W]">A</Add></Shortcuts>
        <Shortcuts><Add Type="File" Dest="[DIR]" Target="t">)" +
        longName + R"(</Add></Shortcuts>
        <IniFiles><Add FileName="[INI]\a.ini" Section="s" Key="k">v</Add></IniFiles>)"));
    // Both passes report failure, yet no platform call is made and no record is written.
    EXPECT_EQ(installer.installShortcuts(log, &ui), 1);
    EXPECT_EQ(installer.installIniEntries(log, &ui), 1);
    EXPECT_EQ(installer.calls, Lines{});
    EXPECT_EQ(logLines(), Lines{});
    // The handler gets the text cut at 511 characters, which only the long-name message exceeds.
    auto line = [](const std::string& text) {
        return "addListLine(null, null, " + text.substr(0, 511) + ", 0, 0)";
    };
    EXPECT_EQ(ui.callsNamed("addListLine"),
              (Lines{line("FAILED to change [DESKTOP]: it names a variable that is not set"),
                     line("FAILED to change [BIN]/t: it names a variable that is not set"),
                     line("FAILED to change [W]: it names a variable that is not set"),
                     line("FAILED to change " + root + "\\" + longName + ": it is too long"),
                     line("FAILED to change [INI]\\a.ini: it names a variable that is not set")}));
}

// The environment pass applies only Replace (type 1) and Insert (type 3). An empty IsPath still
// counts as a path, and "//" collapses to "/". Remove, Append without a name and Append with no
// value are skipped.
TEST_F(PassesTest, EnvironmentAndIniEntries) {
    load(description(R"(<Environment>
        <Replace VarName="A">1</Replace><Insert VarName="B" IsPath="">[DIR]//bin</Insert>
        <Remove VarName="C">x</Remove><Append>no name</Append><Append VarName="D"></Append>
      </Environment>
      <IniFiles>
        <Add FileName="[DIR]\a.ini" Section="[DIR]//s" Key="k" Condition="0">off</Add>
        <Set FileName="a.ini" Section="s" Key="k">other element</Set>
        <Add FileName="a.ini" Section="s">no key</Add>
        <add FileName="[DIR]\\a.ini" Section="[DIR]//s" Key="k" IsPath="1">[DIR]//v</add>
      </IniFiles>)"));
    EXPECT_EQ(installer.installEnvironment(log, &ui), 0);
    const std::string r = root;
    EXPECT_EQ(installer.calls, (Lines{"applyEnvironmentVariable(A, 1, 1, 2048, ui, 0)",
                                      "applyEnvironmentVariable(B, " + r + "/bin, 3, 2048, ui, 1)",
                                      "broadcastEnvironmentChange()"}));
    installer.calls.clear();
    // Only the lower-case add is applied: Condition="0", the Set element and the entry without a
    // Key are skipped. The section keeps its "//", while the path value collapses to "/v".
    EXPECT_EQ(installer.installIniEntries(log, &ui), 0);
    EXPECT_EQ(installer.calls, Lines{"applyIniEntry(" + r + "\\a.ini, " + r + "//s, k, " + r +
                                     "/v, 1, 2048, ui, 1)"});
    // One record for each apply, as the scripted apply returned it.
    EXPECT_EQ(logLines(), (Lines{"ENV\tNONE", "ENV\tNONE", "INI\tNONE"}));
    installer.broadcastAnswer = false;
    // A failed broadcast alone makes the environment pass return 1.
    EXPECT_EQ(installer.installEnvironment(log, &ui), 1);
}

} // namespace
