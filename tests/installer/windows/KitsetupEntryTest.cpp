/*
 * Tests runKitsetup, the installer program's entry, with a fixture that replaces both front ends
 * by recording handlers and captures every failure report. Each test sets fixture fields and calls
 * run, which parses a command line into the setting. The handler's run then calls finish, which
 * sets the attached Installer's cancelled, result and finished flags, and its return value becomes
 * the front end's result. Tests check the exit code against the debug log, the reported text and
 * which handler was attached or told. They cover unreadable packages and descriptions,
 * outcome-to-exit-code mapping, help, event-prefix checks, and real uninstalls from relaunch
 * copies in a private folder.
 */
#include "installer/windows/KitsetupEntry.h"

#include "ArchiveBuilder.h"
#include "WindowsFixture.h"
#include "platform/os/NamedEvent.h"

#include <filesystem>
#include <functional>
#include <stdlib.h>

namespace {

// A file that stands for the program when a case names none of its own.
const char* const kSelf = "/proc/self/exe";

// A product with a copy page and an uninstall page, used by most cases and by every action log;
// its product name is the uninstall key each test checks.
const char* const kDescription = R"(<DravoGroupInstallation>
  <ProductDesc><Fullname>Quon Kit</Fullname></ProductDesc>
  <Dialogs><Welcome></Welcome><CopyProgress></CopyProgress></Dialogs>
  <UninstallDialogs><Bye></Bye></UninstallDialogs>
  <DefValues><Value Name="DIR" DataType="value">C:\Quon</Value></DefValues>
</DravoGroupInstallation>)";

// A kit that only shows pages: nothing to install, no copy page.
const char* const kPagesOnly = R"(<DravoGroupInstallation>
  <ProductDesc><Fullname>Quon Notes</Fullname></ProductDesc>
  <Dialogs><Welcome></Welcome><Finish></Finish></Dialogs>
  <DefValues></DefValues>
</DravoGroupInstallation>)";

// Both front ends are recording handlers whose run goes through finish. The attach and report
// callbacks record which handler and Installer the run picked and what it reported.
class KitsetupEntryTest : public qktest::WindowsFixture {
protected:
    void SetUp() override {
        WindowsFixture::SetUp();
        // finish dereferences `installer`, so each front end's run relies on attach having been
        // called before it.
        wizard.onRun = [this] { return finish(wizard); };
        ui.onRun = [this] { return finish(ui); };
        frontEnds.wizard = &wizard;
        frontEnds.console = &ui;
        frontEnds.attach = [this](UiHandler* h, Installer* i) {
            attached = h;
            installer = i;
        };
        frontEnds.reportFailure = [this](UiHandler* h, const std::string& text) {
            reportedTo = h;
            reported += text + "\n";
        };
        // The setting keeps only c_str pointers, so the strings they point into are members that
        // outlive every run.
        logPath = dir.file("debug.log");
        setting.debugLogPath = logPath.c_str();
    }
    // The front end's run: a copy page with `installResult`, then the end (unless `unfinished`).
    int finish(qktest::RecordingUiHandler&) {
        // The order matters: cancel first, the install result only when the copy page was reached,
        // then the finished flag, and finally the chosen run result.
        if (cancel)
            installer->setCancelled(true);
        if (copied)
            installer->setInstallResult(installResult);
        installer->setFinished(!unfinished);
        return runResult;
    }
    int run(const std::string& line) {
        commandLine = line;
        setting.commandLine = commandLine.c_str();
        // A new option table and logger for each call, so nothing read or logged by one run
        // carries into the next run in the same test.
        OptionTable options;
        FileLogger log;
        log.setClock(nullptr);
        return runKitsetup(setting, options, log, frontEnds);
    }
    // The debug log's messages, without their counter prefixes.
    std::vector<std::string> logLines() {
        std::vector<std::string> out;
        std::string text = qktest::readFile(logPath);
        size_t pos = 0;
        // Expects every line to end with CRLF. The message is whatever follows the first ":  " and
        // any further blanks, so "3:   Running installation" gives "Running installation".
        while (pos < text.size()) {
            size_t end = text.find("\r\n", pos);
            std::string line = text.substr(pos, end - pos);
            size_t start = line.find(":  ") + 3;
            while (start < line.size() && line[start] == ' ')
                ++start;
            out.push_back(line.substr(start));
            pos = end + 2;
        }
        return out;
    }
    std::string payload(const char* description = kDescription) {
        // An archive holding a single install.xml entry. It is always written to payload.bin, so
        // each call replaces the package the previous call made.
        qktest::ArchiveBuilder builder;
        builder.entry("install.xml", description);
        const std::string path = dir.file("payload.bin");
        qktest::writeFile(path, builder.end().str());
        return path;
    }
    // An action log naming the description, and the product's uninstall key.
    std::string actionLog(std::string log = {}) {
        const std::string description = dir.file("install.xml");
        qktest::writeFile(description, kDescription);
        if (log.empty())
            log = dir.file("action.log");
        // The action log names the description file, then a backup file and a variable count of
        // zero. The uninstall key is created alongside, so a test can see whether the run deleted
        // it.
        qktest::writeFile(log, description + "\r\nC:\\backup.bin\r\nNUMVARS\t0\r\n");
        os::RegistryKey key;
        EXPECT_EQ(key.create(os::RegistryHive::LocalMachine,
                             (std::string(WindowsInstaller::kUninstallKey) + "\\Quon Kit").c_str(),
                             os::KEY_ALL_ACCESS),
                  os::ERROR_SUCCESS);
        return log;
    }
    // A private folder as a relaunch makes it, holding the program copy (the program file the
    // run takes for its own) and the action-log copy; the log's path.
    std::string relaunchCopy() {
        // mkdtemp replaces the XXXXXX in place and makes the folder readable only by its owner, as
        // a relaunch's private folder is.
        std::string folder = dir.file("kitsetup-XXXXXX");
        EXPECT_NE(::mkdtemp(folder.data()), nullptr);
        privateFolder = folder;
        program = folder + "/quonuninst.dll";
        qktest::writeFile(program, "program");
        // Pointing modulePath at the copy makes the run treat it as its own program file, which it
        // then deletes along with the folder.
        setting.modulePath = program.c_str();
        return actionLog(folder + "/quonuninst.log");
    }
    bool productKeyExists() {
        os::RegistryKey key;
        return key.open(os::RegistryHive::LocalMachine,
                        (std::string(WindowsInstaller::kUninstallKey) + "\\Quon Kit").c_str(),
                        os::KEY_READ) == os::ERROR_SUCCESS;
    }

    qktest::RecordingUiHandler wizard;
    KitsetupFrontEnds frontEnds;
    KitsetupSetting setting;
    std::string commandLine;
    std::string logPath;
    std::string privateFolder;
    std::string program;
    UiHandler* attached = nullptr;
    Installer* installer = nullptr;
    // Read by finish. The defaults give a run that reached the copy page, copied without error,
    // finished, and whose front end returned 0.
    bool cancel = false;
    bool copied = true;
    bool unfinished = false;
    int installResult = 0;
    int runResult = 0;
    UiHandler* reportedTo = nullptr;
    std::string reported;
};

// Without -gui the wizard runs; the console front end runs with -gui=0 or a bare -gui.
TEST_F(KitsetupEntryTest, InstallFromBinWithWizardOrConsole) {
    const std::string bin = payload();
    EXPECT_EQ(run("kitsetup -debug=1 -bin=\"" + bin + "\""), 0);
    EXPECT_EQ(attached, &wizard);
    EXPECT_EQ(wizard.callsNamed("run").size(), 1u);
    const std::vector<std::string> lines = logLines();
    ASSERT_GE(lines.size(), 6u);
    // The debug log opens with these four messages in this order and closes with the run's result.
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 4),
              (std::vector<std::string>{"Installation started", "Getting module handle",
                                        "Loading riched20.dll", "Running installation"}));
    EXPECT_EQ(lines.back(), "Installation finished (res=0)");

    // gui written in capitals, with two dashes and blanks around '=', or without a value.
    for (const char* gui : {"--GUI = 0", "-gui"}) {
        SCOPED_TRACE(gui);
        attached = nullptr;
        EXPECT_EQ(run(std::string("kitsetup -debug=1 ") + gui + " -bin=" + bin), 0);
        EXPECT_EQ(attached, &ui);
        const std::vector<std::string> l = logLines();
        // The console run writes no "Running installation" message.
        EXPECT_EQ(std::count(l.begin(), l.end(), "Running installation"), 0);
        EXPECT_EQ(l.back(), "Installation finished (res=0)");
    }
}

TEST_F(KitsetupEntryTest, PackagesThatCannotBeReadExitWithThreeAndSayWhy) {
    EXPECT_EQ(run("kitsetup -debug=1 -gui=0 -bin=" + dir.file("missing.bin")), kExitBadPackage);
    EXPECT_EQ(logLines().back(), "Installation finished (res=-2)");
    EXPECT_EQ(attached, nullptr);
    EXPECT_EQ(reportedTo, &ui);
    EXPECT_EQ(reported,
              "cannot install: cannot open the package " + dir.file("missing.bin") + ".\n");
    // The program's own file holds no archive at offset 0 that starts with the magic words.
    reported.clear();
    // Without -bin the run reads its own program file, here the test executable, from offset 0.
    EXPECT_EQ(run("kitsetup -debug=1"), kExitBadPackage);
    EXPECT_EQ(reportedTo, &wizard);
    EXPECT_EQ(reported, "cannot install: this program holds no installation package (use "
                        "-bin=<package>).\n");
    const std::vector<std::string> lines = logLines();
    const auto init = std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("Initializing with file=\"", 0) == 0;
    });
    ASSERT_NE(init, lines.end());
    EXPECT_NE(init->find("installer_windows_test\", offset=0"), std::string::npos);
    EXPECT_EQ(lines.back().rfind("Installation finished (res=-", 0), 0u);
    // debug without a value leaves the log closed.
    std::filesystem::remove(logPath);
    // A bare -debug still installs; it just opens no log.
    EXPECT_EQ(run("kitsetup -debug -bin=" + payload()), kExitInstalled);
    EXPECT_FALSE(qktest::fileExists(logPath));
    // A first token without '-' stops parsing: no option is read.
    EXPECT_EQ(run("kitsetup bin -debug=1"), kExitBadPackage);
    EXPECT_FALSE(qktest::fileExists(logPath));

    // Descriptions the run cannot use.
    struct Case {
        const char* description;
        const char* reason;
    };
    // One description per problem: a missing ProductDesc, Dialogs or DefValues element; an
    // outermost element that is never closed, which an XML declaration also triggers; and an FN
    // that holds an element.
    const Case cases[] = {
        {"<DravoGroupInstallation><Dialogs><A></A></Dialogs></DravoGroupInstallation>",
         "the installation description has no ProductDesc element"},
        {"<DravoGroupInstallation><ProductDesc></ProductDesc></DravoGroupInstallation>",
         "the installation description has no Dialogs element"},
        {"<DravoGroupInstallation><ProductDesc></ProductDesc><Dialogs><A></A>",
         "the installation description is incomplete: its outermost element is never closed (a "
         "cut file, or an XML declaration, comment or self-closing tag, which the installer does "
         "not read)"},
        {"<?xml version=\"1.0\"?><DravoGroupInstallation><ProductDesc></ProductDesc>"
         "<Dialogs><A></A></Dialogs></DravoGroupInstallation>",
         "the installation description is incomplete: its outermost element is never closed (a "
         "cut file, or an XML declaration, comment or self-closing tag, which the installer does "
         "not read)"},
        {"<DravoGroupInstallation><ProductDesc></ProductDesc><Dialogs><A></A></Dialogs>"
         "</DravoGroupInstallation>",
         "the installation description has no DefValues element"},
        // A file whose FN holds an element has no name: refused rather than skipped by a run
        // that would then say it installed everything.
        {"<DravoGroupInstallation><ProductDesc></ProductDesc><Dialogs><A></A></Dialogs>"
         "<DefValues></DefValues><FileSet Name=\"Core\"><FN Dest=\"[DIR]\">g.txt</FN>"
         "<FN Dest=\"[DIR]\">f.txt<Note></Note></FN></FileSet></DravoGroupInstallation>",
         "an FN of the file set \"Core\" holds an element instead of a file name: the file "
         "cannot be installed"},
    };
    for (const Case& c : cases) {
        reported.clear();
        attached = nullptr;
        // Every description is refused before any front end runs. ui.calls is cleared after each
        // case so the count covers only that case.
        EXPECT_EQ(run("kitsetup -gui=0 -bin=" + payload(c.description)), kExitBadPackage)
            << c.description;
        EXPECT_EQ(reported, std::string("cannot install: ") + c.reason + ".\n");
        EXPECT_EQ(ui.callsNamed("run").size(), 0u) << "no front end ran";
        ui.calls.clear();
    }
    // A package without a description.
    reported.clear();
    qktest::ArchiveBuilder builder;
    // An archive whose only entry is not named install.xml.
    builder.entry("other", "x");
    qktest::writeFile(dir.file("empty.bin"), builder.end().str());
    EXPECT_EQ(run("kitsetup -gui=0 -bin=" + dir.file("empty.bin")), kExitBadPackage);
    EXPECT_EQ(reported,
              "cannot install: the package holds no installation description (install.xml).\n");
}

// An event prefix that no event name can carry would make the waits between an installer and
// the uninstaller it starts fail without a word: it is refused before anything starts.
TEST_F(KitsetupEntryTest, UnusableEventPrefixIsRefusedAtStart) {
    const std::string bin = payload();
    const std::string log = actionLog();
    struct Case {
        std::string prefix;
        const char* reason;
    };
    const Case cases[] = {
        {"run/1", "the event prefix QK_EVENT_PREFIX=\"run/1\" holds '/', which no event name "
                  "can hold"},
        {std::string(240, 'p'), "the event prefix QK_EVENT_PREFIX is too long: with the event "
                                "name \"QuonUninstallerStart\" it passes the 251 characters an "
                                "event name can have"},
    };
    for (const Case& c : cases) {
        ::setenv("QK_EVENT_PREFIX", c.prefix.c_str(), 1);
        reported.clear();
        EXPECT_EQ(run("kitsetup -gui=0 -bin=" + bin), kExitNoFrontEnd);
        EXPECT_EQ(reported, std::string("cannot install: ") + c.reason + ".\n");
        reported.clear();
        EXPECT_EQ(run("kitsetup -gui=0 -uninstallFile=" + log + " -uninstallApp=\"Quon Kit\""), -1);
        EXPECT_EQ(reported, std::string("cannot uninstall: ") + c.reason + ".\n");
        EXPECT_EQ(reportedTo, &ui);
        EXPECT_EQ(attached, nullptr) << "no front end ran";
        EXPECT_TRUE(productKeyExists());
    }
    ::setenv("QK_EVENT_PREFIX", dir.prefix().c_str(), 1);
}

// Each row sets what finish does. "Copy page not reached" fails with kDescription but installs
// with kPagesOnly, which has no copy page. An unfinished run that never copied is refused, and a
// front end returning -1 means it could not start.
TEST_F(KitsetupEntryTest, TheRunsOutcomeGivesTheExitCode) {
    struct Case {
        const char* name;
        bool cancel, copied, unfinished;
        int installResult, runResult;
        int exitCode;
        const char* reason; // "" when none is reported
        const char* description = kDescription;
    };
    const Case cases[] = {
        {"installed", false, true, false, 0, 0, kExitInstalled, ""},
        {"cancelled", true, false, false, 0, 0, kExitCancelled,
         "the installation was cancelled; nothing was installed."},
        {"copy failed", false, true, false, -1, 0, kExitFailed,
         "cannot install: not everything was installed (see the FAILED lines)."},
        {"copy page not reached", false, false, false, 0, 0, kExitFailed,
         "cannot install: the installation ended without installing anything."},
        {"pages only", false, false, false, 0, 0, kExitInstalled, "", kPagesOnly},
        {"not finished", false, true, true, 0, 0, kExitFailed,
         "cannot install: the installation did not finish; not everything was installed."},
        {"stopped before the copy", false, false, true, 0, 0, kExitRefused,
         "cannot install: the installation could not go on; nothing was changed."},
        {"front end cannot start", false, false, true, 0, -1, kExitNoFrontEnd,
         "cannot install: the installer window cannot be opened (no display?); run with -gui=0 "
         "to install from the console."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        cancel = c.cancel;
        copied = c.copied;
        unfinished = c.unfinished;
        installResult = c.installResult;
        runResult = c.runResult;
        reported.clear();
        reportedTo = nullptr;
        EXPECT_EQ(run("kitsetup -bin=" + payload(c.description)), c.exitCode);
        EXPECT_EQ(reported, *c.reason ? std::string(c.reason) + "\n" : "");
        // A cancelled run, or a front end that could not start, is reported through the console
        // handler.
        if (c.exitCode == kExitNoFrontEnd || c.exitCode == kExitCancelled) {
            EXPECT_EQ(reportedTo, &ui) << "a wizard that did not start cannot tell it";
        }
    }
}

// Each spelling of help writes exactly kKitsetupUsage and returns 0 before the missing package is
// opened, so nothing is attached or reported.
TEST_F(KitsetupEntryTest, HelpPrintsTheUsageWithTheExitCodes) {
    for (const char* option : {"-help", "--help", "-h", "-?"}) {
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        setting.helpStream = out;
        EXPECT_EQ(run(std::string("kitsetup ") + option + " -bin=" + dir.file("missing.bin")), 0);
        // The run wrote into the temporary file, so it is rewound and read back in full.
        std::rewind(out);
        std::string text;
        for (int c = std::fgetc(out); c != EOF; c = std::fgetc(out))
            text += static_cast<char>(c);
        std::fclose(out);
        EXPECT_EQ(text, kKitsetupUsage) << option;
        EXPECT_EQ(attached, nullptr);
        EXPECT_TRUE(reported.empty());
    }
    EXPECT_NE(std::string(kKitsetupUsage)
                  .find("  3  the package or its installation description "
                        "cannot be read; nothing was installed\n"),
              std::string::npos);
}

// The events exist before the run; wait(0) returning true shows that the run set both the start
// and the end event.
TEST_F(KitsetupEntryTest, RealUninstallDeletesKeyAndLogAndSignals) {
    const std::string log = relaunchCopy();
    os::NamedEvent start;
    os::NamedEvent end;
    ASSERT_TRUE(start.create(WindowsInstaller::kStartEvent));
    ASSERT_TRUE(end.create(WindowsInstaller::kEndEvent));
    EXPECT_EQ(run("kitsetup -gui=0 -uninstallFile=\"" + log + "\" -uninstallApp=\"Quon Kit\""), 0);
    EXPECT_EQ(attached, &ui);
    EXPECT_FALSE(productKeyExists());
    // What the relaunch made is gone: the log copy, the program copy and the private folder.
    EXPECT_FALSE(qktest::fileExists(log));
    EXPECT_FALSE(qktest::fileExists(program));
    EXPECT_FALSE(std::filesystem::exists(privateFolder));
    EXPECT_TRUE(start.wait(0));
    EXPECT_TRUE(end.wait(0));
}

// -uninstallFile= deletes nothing but a relaunch's own copy: any other file it names
// (-uninstallFile=precious.txt) stays.
TEST_F(KitsetupEntryTest, RealUninstallKeepsFilesItDidNotMake) {
    // In each case the action log is not the relaunch's own copy in its own private folder, so the
    // uninstall still succeeds but deletes neither the log nor the program.
    struct Case {
        const char* what;
        std::function<std::string()> make; // makes the action log; its path
    };
    namespace fs = std::filesystem;
    const Case cases[] = {
        {"a file named from outside", [&] { return actionLog(dir.file("precious.txt")); }},
        {"the copy's name in a shared folder",
         [&] {
             fs::create_directories(dir.file("shared"));
             program = dir.file("shared/quonuninst.dll");
             qktest::writeFile(program, "p");
             setting.modulePath = program.c_str();
             return actionLog(dir.file("shared/quonuninst.log"));
         }},
        {"a private folder that others can read",
         [&] {
             const std::string log = relaunchCopy();
             // Adding group and others read rights makes the folder no longer private.
             fs::permissions(privateFolder, fs::perms::group_read | fs::perms::others_read,
                             fs::perm_options::add);
             return log;
         }},
        {"a link in the private folder",
         [&] {
             relaunchCopy();
             const std::string target = actionLog(dir.file("target.log"));
             const std::string link = privateFolder + "/quonuninst.log";
             fs::remove(link);
             fs::create_symlink(target, link);
             return link;
         }},
        {"another log name in the private folder",
         [&] {
             relaunchCopy();
             return actionLog(privateFolder + "/other.log");
         }},
        {"a log of another private folder",
         [&] {
             const std::string log = relaunchCopy();
             // The second call moves the program and modulePath into a new folder, leaving the log
             // in the first one.
             relaunchCopy(); // the program is in a second folder
             return log;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cases that do not set `program` check that kSelf survives. modulePath is cleared after
        // each case so the next one starts without a copy.
        program = kSelf;
        const std::string log = c.make();
        EXPECT_EQ(run("kitsetup -gui=0 -uninstallFile=\"" + log + "\" -uninstallApp=\"Quon Kit\""),
                  0);
        // symlink_status checks the link itself rather than what it points to.
        EXPECT_TRUE(fs::exists(fs::symlink_status(log))) << log;
        EXPECT_TRUE(qktest::fileExists(program));
        setting.modulePath = nullptr;
    }
}

TEST_F(KitsetupEntryTest, RealUninstallCancelledOrFailing) {
    // Cancelled: the key stays, the log goes (debug keeps it), the answer is still the run's.
    cancel = true;
    std::string log = relaunchCopy();
    // A cancelled uninstall still returns 0, the run's own answer.
    EXPECT_EQ(run("kitsetup -debug=1 -uninstallFile=" + log + " -uninstallApp=\"Quon Kit\""), 0);
    EXPECT_TRUE(productKeyExists());
    EXPECT_TRUE(qktest::fileExists(log));
    // The fourth message of the debug log names the mode the run chose.
    EXPECT_EQ(logLines()[3], "Real uninstall");
    EXPECT_FALSE(qktest::fileExists(program)); // the program copy goes all the same
    // The run deleted the program copy, so it is written again. modulePath still points at it,
    // which lets a second run without debug delete the log.
    qktest::writeFile(program, "program");
    EXPECT_EQ(run("kitsetup -uninstallFile=" + log + " -uninstallApp=\"Quon Kit\""), 0);
    EXPECT_FALSE(qktest::fileExists(log));
    setting.modulePath = nullptr;
    // A key that cannot be deleted fails the run.
    cancel = false;
    log = actionLog();
    // No uninstall key exists for "Other", so deleting it fails and the run returns -1.
    EXPECT_EQ(run("kitsetup -uninstallFile=" + log + " -uninstallApp=Other"), -1);
    // Without a name (or with an empty one) the uninstall refuses: it would remove the files
    // and leave the product listed. Nothing is run, nothing is deleted.
    for (const char* name : {"", " -uninstallApp=", " -uninstallApp=\"\""}) {
        SCOPED_TRACE(name);
        log = actionLog();
        reported.clear();
        ui.calls.clear();
        EXPECT_EQ(run("kitsetup -gui=0 -uninstallFile=" + log + name), -1);
        EXPECT_EQ(reported, "cannot uninstall: no product name was given "
                            "(-uninstallApp=<product name>); nothing was changed.\n");
        EXPECT_EQ(reportedTo, &ui);
        EXPECT_EQ(ui.callsNamed("run").size(), 0u);
        EXPECT_TRUE(productKeyExists());
        EXPECT_TRUE(qktest::fileExists(log));
    }
    // An action log that cannot be opened.
    os::NamedEvent end;
    ASSERT_TRUE(end.create(WindowsInstaller::kEndEvent));
    // The end event is still signalled when the action log cannot be opened.
    EXPECT_EQ(run("kitsetup -uninstallFile=" + dir.file("none.log") + " -uninstallApp=x"), -1);
    EXPECT_TRUE(end.wait(0));
}

TEST_F(KitsetupEntryTest, RelaunchFailureSignalsTheEnd) {
    os::NamedEvent end;
    ASSERT_TRUE(end.create(WindowsInstaller::kEndEvent));
    // uninstall without a value wins over uninstallFile and cannot copy "".
    EXPECT_EQ(run("kitsetup -uninstall -uninstallFile=" + actionLog() + " -uninstallApp=P"), -1);
    EXPECT_TRUE(end.wait(0));
    // A relaunch without a product name refuses before it copies anything (a copy started with
    // -uninstallApp= -gui=0 would take "-gui=0" for the product name and remove nothing).
    reported.clear();
    // -uninstall= names the log, but without -uninstallApp the relaunch refuses, signals the end
    // event and keeps the key.
    EXPECT_EQ(run("kitsetup -uninstall=" + actionLog() + " -gui=0"), -1);
    EXPECT_EQ(reported, "cannot uninstall: no product name was given "
                        "(-uninstallApp=<product name>); nothing was changed.\n");
    EXPECT_TRUE(end.wait(0));
    EXPECT_TRUE(productKeyExists());
}

} // namespace
