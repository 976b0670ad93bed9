// An install, its undo and a later uninstall never lose a user's file: one case for each way
// a file could be lost.
#include "installer/engine/Installer.h"
#include "installer/engine/records/ActionLog.h"
#include "installer/engine/records/BackupFile.h"
#include "installer/engine/records/RunFolder.h"
#include "installer/engine/records/StagedFile.h"

#include "DriverFixture.h"
#include "OrdinaryUser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using Lines = std::vector<std::string>;
namespace fs = std::filesystem;

std::string description(const std::string& body, const std::string& logName = "install.log",
                        const std::string& pages = "<A></A>") {
    return "<DravoGroupInstallation><ProductDesc><Fullname>Quon Kit</Fullname></ProductDesc>"
           "<Installation><Uninstall><InstallLogFile>[DIR]\\" +
           logName +
           "</InstallLogFile><InstallBackupFile>[DIR]\\backup.bin</InstallBackupFile>"
           "<UninstallCmd>[DIR]\\bin\\uninstaller</UninstallCmd>"
           "<UninstallXmlFile>[DIR]\\uninstall.xml</UninstallXmlFile></Uninstall></Installation>"
           "<Dialogs>" +
           pages + "</Dialogs>" + body + "</DravoGroupInstallation>";
}

// The processes this thread started that have not been waited for (the kernel's list).
std::vector<pid_t> unwaitedChildren() {
    std::ifstream in("/proc/self/task/" + std::to_string(::syscall(SYS_gettid)) + "/children");
    std::vector<pid_t> pids;
    for (pid_t pid = 0; in >> pid;)
        pids.push_back(pid);
    return pids;
}

mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
}

bool contains(const Lines& lines, const std::string& text) {
    for (const std::string& line : lines) {
        if (line.find(text) != std::string::npos)
            return true;
    }
    return false;
}

class DataSafetyTest : public qktest::DriverTest {
protected:
    void SetUp() override {
        ::umask(022);
        root = p("inst");
        fs::create_directory(root);
        installer.setVariable("DIR", root.c_str());
    }
    // Installs, fails on purpose in the environment pass, and undoes at once.
    int installAndUndo() {
        installer.applyAnswer = false;
        ui.messageAnswers = {true};
        return installer.performInstall(&ui, 0);
    }
    std::string runFolder() const { return p("state") + "/kitsetup/" + runFolderKey("Quon Kit"); }

    std::string root;
};

const char* const kOneFile = R"(<FileSet Name="S"><FN Dest="[DIR]">b.txt</FN></FileSet>
    <Environment><Replace VarName="V">x</Replace></Environment>)";

// An existing file that cannot be read is still an existing file: its backup fails, so it is
// not written, and the undo does not take it for one the installation made.
TEST_F(DataSafetyTest, AFileThatCannotBeReadIsNeitherOverwrittenNorDeleted) {
    load(description(kOneFile), {{"b.txt", "new b"}});
    ::chmod(dir.path().c_str(), 0777);
    const std::string target = root + "/b.txt";
    const int result = qktest::runAsOrdinaryUser([&] {
        const std::string mine = dir.file("mine");
        fs::create_directory(mine);
        installer.setVariable("DIR", mine.c_str());
        installer.folder = mine;
        const std::string file = mine + "/b.txt";
        qktest::writeFile(file, "user data");
        ::chmod(file.c_str(), 0200); // write-only
        installer.applyAnswer = false;
        ui.messageAnswers = {true};
        if (installer.performInstall(&ui, 0) != -1)
            return 1;
        ::chmod(file.c_str(), 0600);
        if (!qktest::fileExists(file))
            return 2;
        if (qktest::readFile(file) != "user data")
            return 3;
        if (!contains(ui.calls, "FAILED to back up " + mine + "\\b.txt"))
            return 4;
        return 0;
    });
    if (result == qktest::kCannotBecomeOrdinary)
        GTEST_SKIP() << "cannot run the probe as an ordinary user";
    EXPECT_EQ(result, 0);
}

// A new file is claimed exclusively: one that appears while its content is written is kept.
TEST(StagedFileTest, ANewFileDoesNotReplaceOneThatAppeared) {
    qktest::TempDir dir;
    const std::string target = dir.file("new.txt");
    StagedFile staged;
    ASSERT_TRUE(staged.begin(target.c_str()));
    ASSERT_TRUE(staged.write("installed", 9));
    qktest::writeFile(target, "appeared");
    EXPECT_FALSE(staged.commitNew(0644));
    EXPECT_EQ(qktest::readFile(target), "appeared");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// A replaced file keeps its mode and owner, and a link at its name is replaced, not followed.
TEST(StagedFileTest, AReplacedFileKeepsItsModeAndALinkIsNotFollowed) {
    qktest::TempDir dir;
    const std::string target = dir.file("f.txt");
    qktest::writeFile(target, "old");
    ::chmod(target.c_str(), 0600);
    StagedFile staged;
    ASSERT_TRUE(staged.begin(target.c_str()) && staged.write("new!", 4) && staged.commitReplace());
    EXPECT_EQ(qktest::readFile(target), "new!");
    EXPECT_EQ(modeOf(target), 0600u);

    const std::string outside = dir.file("outside.txt");
    qktest::writeFile(outside, "keep");
    const std::string link = dir.file("link.txt");
    fs::create_symlink(outside, link);
    StagedFile overLink;
    ASSERT_TRUE(overLink.begin(link.c_str()) && overLink.write("x", 1) && overLink.commitReplace());
    EXPECT_EQ(qktest::readFile(outside), "keep");
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(qktest::readFile(link), "x");
}

// A path longer than its backup record can name: the file is not overwritten at all.
// Whatever the test folder's path: the first file's name holds a pipe, which cannot be saved;
// every later backup then fails too, and neither file is written.
TEST_F(DataSafetyTest, AFileWhoseBackupFailedIsNotWritten) {
    ASSERT_EQ(::mkfifo((root + "/pipe").c_str(), 0600), 0);
    qktest::writeFile(root + "/precious.txt", "precious");
    // Files of a set are installed from the last to the first.
    load(description("<FileSet Name=\"S\"><FN Dest=\"[DIR]\">precious.txt</FN>"
                     "<FN Dest=\"[DIR]\">pipe</FN></FileSet>"),
         {{"precious.txt", "new"}, {"pipe", "new"}});
    ui.messageAnswers = {false};
    EXPECT_EQ(installer.performInstall(&ui, 0), -1); // kept, but a failed install
    EXPECT_EQ(qktest::readFile(root + "/precious.txt"), "precious");
    EXPECT_TRUE(fs::is_fifo(root + "/pipe"));
    for (const char* name : {"pipe", "precious.txt"}) {
        const std::string path = root + "\\" + name;
        EXPECT_TRUE(contains(ui.calls, "FAILED to back up " + path)) << path;
        EXPECT_TRUE(contains(ui.calls, "FAILED to Overwrite " + path)) << path;
    }
    EXPECT_TRUE(contains(ui.calls, "There is a previous error"));
    EXPECT_EQ(ui.callsNamed("setStatusText").back(),
              "setStatusText(There were errors during the installation.)");
}

// A file whose path is longer than 256 characters is replaced, backed up under its whole name
// and comes back at the uninstall.
TEST_F(DataSafetyTest, AFileWithALongPathIsReplacedAndRestored) {
    // A directory of at most 254 characters (a destination holds 255 with its separator), a
    // name of at most 255.
    const size_t folderLength = std::min<size_t>(254, root.size() + 1 + 200);
    ASSERT_LT(root.size() + 1, folderLength) << "the test folder's path is too long";
    const std::string folderName(folderLength - root.size() - 1, 'd');
    const std::string name(std::min<size_t>(255, 300 - std::min<size_t>(299, folderLength)), 'f');
    const std::string folder = root + "/" + folderName;
    ASSERT_GT(folderLength + 1 + name.size(), 256u);
    fs::create_directory(folder);
    qktest::writeFile(folder + "/" + name, "the user's");
    load(description("<FileSet Name=\"S\"><FN Dest=\"[DIR]\\" + folderName + "\">" + name +
                     "</FN></FileSet>"),
         {{name, "installed"}});
    EXPECT_EQ(installer.performInstall(&ui, 0), 0) << ::testing::PrintToString(ui.calls);
    EXPECT_EQ(qktest::readFile(folder + "/" + name), "installed");
    openLog(root + "/install.log");
    char line[512];
    installer.archive().uninstallFile()->readLine(line, sizeof line);
    EXPECT_EQ(installer.uninstallFromLog(&ui, nullptr), 0);
    EXPECT_EQ(qktest::readFile(folder + "/" + name), "the user's");
}

// Large entries go to their files in pieces: the bytes, the sums that tie them to the backup and
// to the log, and the undo are those of a file written whole.
TEST_F(DataSafetyTest, ALargeFileIsInstalledAndUndoneLikeASmallOne) {
    std::string big(5 * 1024 * 1024 + 3, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>(i * 131 + (i >> 9));
    qktest::writeFile(root + "/over.bin", "the user's");
    load(description("<FileSet Name=\"S\"><FN Dest=\"[DIR]\">over.bin</FN>"
                     "<FN Dest=\"[DIR]\\new\">made.bin</FN></FileSet>"),
         {{"over.bin", big}, {"made.bin", big}});
    EXPECT_EQ(installer.performInstall(&ui, 0), 0);
    EXPECT_EQ(qktest::readFile(root + "/over.bin"), big);
    EXPECT_EQ(qktest::readFile(root + "/new/made.bin"), big);
    uint32_t sum = static_cast<uint32_t>(big.size());
    xorChecksum(sum, reinterpret_cast<const unsigned char*>(big.data()),
                static_cast<int32_t>(big.size()));
    EXPECT_NE(qktest::readFile(root + "/install.log")
                  .find(actionlog::createRecord((root + "\\new\\made.bin").c_str(), sum)),
              std::string::npos);
    openLog(root + "/install.log");
    char line[512];
    installer.archive().uninstallFile()->readLine(line, sizeof line);
    EXPECT_EQ(installer.uninstallFromLog(&ui, nullptr), 0);
    EXPECT_EQ(qktest::readFile(root + "/over.bin"), "the user's");
    EXPECT_FALSE(fs::exists(root + "/new"));
}

// A destination too long for its buffer is named in its failure line expanded, not with its
// references, as far as the line goes.
TEST_F(DataSafetyTest, ATooLongDestinationIsNamedExpanded) {
    installer.setVariable("MORE", std::string(200, 'y').c_str());
    load(description("<FileSet Name=\"S\"><FN Dest=\"[DIR]\\[MORE]\\[MORE]\">a.txt</FN>"
                     "</FileSet>"),
         {{"a.txt", "a"}});
    ui.messageAnswers = {false};
    EXPECT_EQ(installer.performInstall(&ui, 0), -1);
    const std::string expanded = root + "\\" + std::string(200, 'y') + "\\yyy";
    EXPECT_TRUE(contains(ui.calls, "FAILED to Create " + expanded));
    EXPECT_FALSE(contains(ui.calls, "[MORE]"));
}

// Empty old content comes back empty; a restored file keeps the mode it had; a file of the
// name a restore could write beside ("secret.txt.restore") is the user's and stays.
TEST_F(DataSafetyTest, AnUndoRestoresEmptyFilesAndModesAndTouchesNoNeighbour) {
    qktest::writeFile(root + "/empty.txt", "");
    qktest::writeFile(root + "/secret.txt", "old secret");
    ::chmod((root + "/secret.txt").c_str(), 0600);
    qktest::writeFile(root + "/secret.txt.restore", "the user's own");
    load(description(R"(<FileSet Name="S"><FN Dest="[DIR]">empty.txt</FN>
        <FN Dest="[DIR]">secret.txt</FN></FileSet>
        <Environment><Replace VarName="V">x</Replace></Environment>)"),
         {{"empty.txt", "not empty any more"}, {"secret.txt", "new secret"}});
    EXPECT_EQ(installAndUndo(), -1);
    EXPECT_TRUE(qktest::fileExists(root + "/empty.txt"));
    EXPECT_EQ(qktest::readFile(root + "/empty.txt"), "");
    EXPECT_EQ(qktest::readFile(root + "/secret.txt"), "old secret");
    EXPECT_EQ(modeOf(root + "/secret.txt"), 0600u);
    EXPECT_EQ(qktest::readFile(root + "/secret.txt.restore"), "the user's own");
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 3);
}

// A restore that cannot be written makes the uninstall a failed one.
TEST_F(DataSafetyTest, AFailedRestoreFailsTheUninstall) {
    const std::string folder = root + "/now a folder";
    fs::create_directory(folder);
    qktest::ByteBuilder b;
    b.raw(std::string(BackupFile::kHeaderText, 38)).u8(0);
    b.u16(static_cast<uint16_t>(folder.size() + 1)).raw(folder).u8(0).u64(2).u32(0).raw("xy");
    b.u16(1).u8(0);
    qktest::writeFile(p("b.bak"), b.str());
    qktest::writeFile(p("a.log"), "\r\n\r\nNUMVARS\t0\r\n");
    openLog(p("a.log"));
    parse(description(""), true);
    EXPECT_EQ(installer.uninstallFromLog(&ui, p("b.bak").c_str()), -1);
    EXPECT_TRUE(contains(ui.calls, "FAILED to restore " + folder));
    EXPECT_EQ(ui.callsNamed("setStatusText").back(),
              "setStatusText(There were errors during the uninstall.)");
}

// A record longer than 1023 characters is logged whole.
TEST_F(DataSafetyTest, ALongRecordIsLoggedWhole) {
    load(description("<Environment><Replace VarName=\"V\">x</Replace></Environment>"));
    installer.applyRecord = "REPLACE\tV\t" + std::string(1503, 'p');
    EXPECT_EQ(installer.performInstall(&ui, 0), 0);
    const std::string log = qktest::readFile(root + "/install.log");
    EXPECT_NE(log.find("\r\nENV\t" + installer.applyRecord + "\r\n"), std::string::npos);
}

// A file installed twice and a variable changed twice come back to what they were first.
TEST_F(DataSafetyTest, UndoRunsNewestFirst) {
    qktest::writeFile(root + "/twice.txt", "original");
    load(description(R"(<FileSet Name="S"><FN Dest="[DIR]" Alias="one">twice.txt</FN>
        <FN Dest="[DIR]" Alias="two">twice.txt</FN></FileSet>
        <Environment><Replace VarName="V">1</Replace><Replace VarName="V">2</Replace>
        </Environment><IniFiles><Add FileName="[DIR]\q.ini" Section="S" Key="K">v</Add></IniFiles>)"),
         {{"one", "first"}, {"two", "second"}});
    const std::string record = "REPLACE\t" + root + "\\q.ini\tbefore";
    installer.applyRecord = record;
    EXPECT_EQ(installer.performInstall(&ui, 0), 0);
    EXPECT_NE(qktest::readFile(root + "/twice.txt"), "original");
    installer.calls.clear();
    // Now the kept installation is undone from its log.
    openLog(root + "/install.log");
    char line[512];
    installer.archive().uninstallFile()->readLine(line, sizeof line);
    EXPECT_EQ(installer.uninstallFromLog(&ui, nullptr), 0);
    EXPECT_EQ(qktest::readFile(root + "/twice.txt"), "original");
    EXPECT_EQ(installer.callsNamed("restoreIniEntry").size(), 1u);
    // Newest first: the .ini entry, then both environment changes.
    EXPECT_EQ(installer.calls, (Lines{"restoreIniEntry(" + record + ", ui)",
                                      "restoreEnvironmentVariable(" + record + ", ui)",
                                      "restoreEnvironmentVariable(" + record + ", ui)",
                                      "broadcastEnvironmentChange()"}));
}

// Back after the copy page never reaches it again, nor any page before it.
TEST_F(DataSafetyTest, BackNeverReturnsToTheCopyPage) {
    load(description(R"(<FileSet Name="S"><FN Dest="[DIR]">b.txt</FN></FileSet>)", "install.log",
                     "<Welcome></Welcome><CopyProgress></CopyProgress><After></After>"
                     "<More></More><Finish></Finish>"),
         {{"b.txt", "new b"}});
    ASSERT_EQ(installer.runPage(0, &ui), 0);
    ASSERT_EQ(installer.next(&ui), 0); // the copy page runs the installation
    ASSERT_EQ(installer.getCurrentPageIndex(), 1);
    ASSERT_EQ(installer.next(&ui), 0);
    ASSERT_EQ(installer.next(&ui), 0);
    ASSERT_EQ(installer.getCurrentPageIndex(), 3);
    EXPECT_EQ(installer.back(&ui), 0);
    EXPECT_EQ(installer.getCurrentPageIndex(), 2);
    EXPECT_EQ(installer.back(&ui), 0);
    EXPECT_EQ(installer.getCurrentPageIndex(), 2);
    // One installation only.
    EXPECT_EQ(installer.callsNamed("writeUninstallEntry").size(), 1u);
}

// The moves at the end are checked: a move into a missing folder fails the run and leaves the
// records in the run folder, and a name cut short is never used.
TEST_F(DataSafetyTest, TheFinalMovesAreCheckedAndNeverUseACutName) {
    load(description("", "missing\\install.log"));
    EXPECT_EQ(installer.performInstall(&ui, 0), -1);
    EXPECT_TRUE(contains(ui.calls, "FAILED to move the action log to " + root +
                                       "\\missing\\install.log: the folder " + root +
                                       "\\missing does not exist (an installation makes only the "
                                       "folders of the files it installs)"));
    EXPECT_TRUE(installer.callsNamed("writeUninstallEntry").empty());
    EXPECT_TRUE(qktest::fileExists(runFolder() + "/install.log"));
}

TEST_F(DataSafetyTest, ANameCutShortIsNeverUsed) {
    // A folder whose log name is cut at 511 characters, beside an unrelated file of the cut name
    // (a variable holds at most 255 characters: the name is made of three, whatever the length
    // of the test folder's path).
    ASSERT_LE(root.size(), 253u) << "the test folder's path is too long";
    const std::string top = root + "/" + std::string(254 - root.size(), 'a');
    const std::string middle(200, 'b');
    const std::string bottom(503 - top.size() - 1 - middle.size() - 1, 'c');
    const std::string deep = top + "/" + middle + "/" + bottom;
    fs::create_directories(deep);
    qktest::writeFile(deep + "/install", "unrelated");
    installer.setVariable("DIR", top.c_str());
    installer.setVariable("M", middle.c_str());
    installer.setVariable("B", bottom.c_str());
    load(description("", "[M]\\[B]\\install.log"));
    EXPECT_EQ(installer.performInstall(&ui, 0), -1);
    EXPECT_EQ(qktest::readFile(deep + "/install"), "unrelated");
    EXPECT_TRUE(
        contains(ui.calls, "FAILED to move the action log: the name given for it is too long"));
    EXPECT_TRUE(installer.callsNamed("writeUninstallEntry").empty());
}

// Control characters in a logged text: the change is refused and listed, nothing is injected.
TEST_F(DataSafetyTest, ALineBreakInAValueIsRefusedNotInjected) {
    const std::string victim = p("victim.txt");
    qktest::writeFile(victim, "keep me");
    installer.setVariable("EVIL", ("x\r\nFILE\tCREATE\t" + victim).c_str());
    load(description("<Environment><Replace VarName=\"V\">[EVIL]</Replace></Environment>"));
    ui.messageAnswers = {false};
    EXPECT_EQ(installer.performInstall(&ui, 0), -1); // kept, but a failed install
    EXPECT_TRUE(installer.callsNamed("applyEnvironmentVariable").empty());
    EXPECT_TRUE(contains(ui.calls, "FAILED to record the variable V"));
    const std::string log = qktest::readFile(root + "/install.log");
    EXPECT_EQ(log.find("FILE\tCREATE"), std::string::npos);
    // The variable itself is kept for the uninstall, its line break and tabs escaped.
    EXPECT_NE(log.find("\r\nVAR\tEVIL\tx%0D%0AFILE%09CREATE%09" + victim + "\tESCAPED\r\n"),
              std::string::npos)
        << log;
    openLog(root + "/install.log");
    char line[512];
    installer.archive().uninstallFile()->readLine(line, sizeof line);
    installer.uninstallFromLog(&ui, nullptr);
    EXPECT_EQ(qktest::readFile(victim), "keep me");
}

// The uninstall acts on absolute paths without ".." only, and on logs only their user can write.
TEST_F(DataSafetyTest, TheUninstallDoesNotTrustItsLogBlindly) {
    qktest::writeFile(p("victim.txt"), "keep");
    const std::string records = "FILE\tCREATE\tvictim.txt\r\nFILE\tCREATE\t" + root +
                                "/../victim.txt\r\nSHORTCUT\tCREATE\t" + root +
                                "/x/../../victim.txt\r\n";
    qktest::writeFile(p("a.log"), "\r\n\r\nNUMVARS\t0\r\n" + records);
    ::chmod(p("a.log").c_str(), 0644);
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
    openLog(p("a.log"));
    parse(description(""), true);
    EXPECT_EQ(installer.uninstallFromLog(&ui, ""), -1);
    EXPECT_TRUE(qktest::fileExists(p("victim.txt")));
    EXPECT_TRUE(installer.callsNamed("removeShortcut").empty());
    EXPECT_TRUE(contains(ui.calls, "FAILED to undo victim.txt (not a safe absolute path)"));

    // A log others can write could name any file.
    qktest::writeFile(p("b.log"),
                      "\r\n\r\nNUMVARS\t0\r\nFILE\tCREATE\t" + p("victim.txt") + "\r\n");
    ::chmod(p("b.log").c_str(), 0666);
    openLog(p("b.log"));
    ui.calls.clear();
    EXPECT_EQ(installer.uninstallFromLog(&ui, ""), -1);
    EXPECT_TRUE(qktest::fileExists(p("victim.txt")));
    EXPECT_TRUE(contains(ui.calls, "others can write it"));
    ASSERT_EQ(::chdir("/"), 0);
}

// Files marked Executable and the uninstaller are installed executable; the others are not.
TEST_F(DataSafetyTest, ExecutableFilesAndTheUninstallerCanRun) {
    load(description(R"(<FileSet Name="S"><FN Dest="[DIR]\bin" Executable="">run.sh</FN>
        <FN Dest="[DIR]\bin">uninstaller</FN><FN Dest="[DIR]">plain.txt</FN></FileSet>)"),
         {{"run.sh", "#!/bin/sh\n"}, {"uninstaller", "ELF"}, {"plain.txt", "text"}});
    EXPECT_EQ(installer.performInstall(&ui, 0), 0);
    EXPECT_EQ(modeOf(root + "/bin/run.sh"), 0755u);
    EXPECT_EQ(modeOf(root + "/bin/uninstaller"), 0755u);
    EXPECT_EQ(modeOf(root + "/plain.txt"), 0644u);
}

// Pre-uninstall programs are waited for, within a bound; one that does not end is reported and
// the uninstall goes on.
TEST_F(DataSafetyTest, PreUninstallProgramsAreWaitedFor) {
    qktest::writeFile(p("a.log"), "\r\n\r\nNUMVARS\t0\r\n");
    openLog(p("a.log"));
    parse(description("<PreUninstall><RunProgram>/bin/stop</RunProgram></PreUninstall>"), true);
    installer.waitAnswer = 1;
    EXPECT_EQ(installer.uninstallFromLog(&ui, ""), 0);
    EXPECT_EQ(installer.callsNamed("runProgramAndWait"),
              Lines{"runProgramAndWait(/bin/stop, , 60000)"});
    EXPECT_EQ(ui.callsNamed("addListLine").front(),
              "addListLine(null, null, /bin/stop has not ended after 60 s; the uninstall goes on, "
              "0, 0)");
    // The platform's default starts the program itself and waits for it.
    installer.setPreUninstallWait(200);
    EXPECT_EQ(installer.Installer::runProgramAndWait("/bin/sh", "-c \"exit 3\"", 5000), 0);
    EXPECT_EQ(installer.Installer::runProgramAndWait("/bin/sleep", "5", 200), 1);
    // The program the wait gave up on runs on; the test ends it rather than leave it behind.
    const std::vector<pid_t> running = unwaitedChildren();
    EXPECT_FALSE(running.empty()) << "the program given up on has ended already";
    for (const pid_t pid : running) {
        ::kill(pid, SIGKILL);
        int status = 0;
        EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    }
    EXPECT_EQ(installer.Installer::runProgramAndWait("/no/such/program", nullptr, 200), -1);
}

} // namespace
