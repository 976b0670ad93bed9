/*
 * Tests Installer::runInstallation through ScriptedInstaller, RecordingUiHandler and MemoryLogger.
 * Each test writes a payload archive built in memory, or an action log for an uninstall, into a
 * temporary folder and loads it. It then runs and compares the logger's lines, the handler's
 * recorded calls and the installer's tables. linesUpTo builds the expected progress log, so a case
 * only has to name the last line it reaches. Loops make a fresh installer and logger for each case
 * but share the fixture's ui, so an empty ui.calls at the end shows that no case reached the
 * handler.
 */
#include "installer/engine/Installer.h"

#include "ArchiveBuilder.h"
#include "MemoryLogger.h"
#include "RecordingUiHandler.h"
#include "ScriptedInstaller.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// Two install pages (Welcome with one Directory field DIR, and Finish), one file set of two files,
// one uninstall page Bye and a default for DIR. The tests below check 2 pages, 1 field and 2
// files, and the uninstall test checks that the only page is Bye.
const char* const kDescription = R"(<DravoGroupInstallation>
  <ProductDesc><Fullname>Quon Kit</Fullname></ProductDesc>
  <FileSet Name="Core"><FN Dest="[DIR]">a.txt</FN><FN Dest="[DIR]">b.txt</FN></FileSet>
  <Dialogs>
    <Welcome><Field Type="Directory">DIR</Field></Welcome>
    <Finish></Finish>
  </Dialogs>
  <UninstallDialogs><Bye></Bye></UninstallDialogs>
  <DefValues><Value Name="DIR" DataType="value">C:\Quon</Value></DefValues>
</DravoGroupInstallation>)";

// The prefix an install-mode run logs before the description steps. Uninstall tests pass their own
// prefix instead.
const Lines kReadInstallLines = {"Decompressing installation file", "Parsing installation file"};

// The lines a run logs from parsing on, up to the step named `last`.
Lines linesUpTo(const std::string& last, const Lines& before = kReadInstallLines) {
    // The order the run logs its steps in. linesUpTo depends on this order to cut the list.
    static const Lines kSteps = {"Getting product description", "Getting file sets",
                                 "Getting UI dialogs",          "Getting fields",
                                 "Initializing default values", "Starting installation UI",
                                 "Ending installation UI"};
    Lines lines = before;
    // A line that is not a step, such as "Installation file is incomplete", is simply appended to
    // the prefix.
    if (std::find(kSteps.begin(), kSteps.end(), last) == kSteps.end()) {
        lines.push_back(last); // a line that stops the run before the first step
        return lines;
    }
    // The named step itself is included. linesUpTo("Getting file sets") gives the two prefix
    // lines, then "Getting product description" and "Getting file sets".
    for (const std::string& step : kSteps) {
        lines.push_back(step);
        if (step == last)
            break;
    }
    return lines;
}

class RunInstallationTest : public ::testing::Test {
protected:
    void loadArchive(qktest::ArchiveBuilder& builder) {
        const std::string path = dir.file("payload.bin");
        qktest::writeFile(path, builder.end().str());
        // Offset 0 and a third argument of 0 load the file for an install run. The uninstall
        // helpers pass 1 instead.
        ASSERT_EQ(installer.loadPayloadArchive(path.c_str(), 0, 0), 0);
    }
    void loadDescription(const std::string& text) {
        qktest::ArchiveBuilder builder;
        // Only a.txt gets data (4 bytes); b.txt, which the description also names, has no entry.
        builder.entry("a.txt", "aaaa").entry("install.xml", text);
        loadArchive(builder);
    }
    // An uninstall run: the action log's first line names `descriptionPath`.
    void openActionLog(const std::string& firstLine) {
        const std::string log = dir.file("action.log");
        // The action log layout the uninstall reads: the description path plus whatever the caller
        // appends, then a backup path line, then a variable count of zero.
        qktest::writeFile(log, firstLine + "C:\\backup.bin\r\nNUMVARS\t0\r\n");
        ASSERT_EQ(installer.loadPayloadArchive(log.c_str(), 0, 1), 0);
    }

    qktest::TempDir dir;
    qktest::ScriptedInstaller installer;
    // Shared across cases that otherwise use fresh installers, so the final checks on ui.calls
    // cover every case.
    qktest::RecordingUiHandler ui;
    qktest::MemoryLogger log;
};

TEST_F(RunInstallationTest, AnInstallationRunsTheHandler) {
    loadDescription(kDescription);
    // -2 marks that onRun never ran; 0 afterwards shows the first page is current while the
    // handler runs.
    int pageDuringRun = -2;
    ui.onRun = [&] {
        pageDuringRun = installer.getCurrentPageIndex();
        return 0;
    };
    EXPECT_EQ(installer.runInstallation(&ui, &log), 0);
    EXPECT_EQ(log.lines(), linesUpTo("Ending installation UI"));
    // onRun drives no pages, so the handler only sees run followed by close.
    EXPECT_EQ(ui.calls, (Lines{"run()", "close()"}));
    EXPECT_EQ(pageDuringRun, 0);
    // The tables and the default values are ready for the handler.
    EXPECT_EQ(installer.getPageCount(), 2);
    EXPECT_EQ(installer.getFieldCount(), 1);
    ASSERT_EQ(installer.description().files().size(), 2u);
    EXPECT_EQ(installer.description().files()[1].size, 4u);
    char value[64];
    EXPECT_GE(installer.getVariable("DIR", value, sizeof value), 0);
    EXPECT_STREQ(value, "C:\\Quon");
    // In install mode the configuration path is asked exactly once; the uninstall test expects it
    // never to be asked.
    EXPECT_EQ(installer.callsNamed("getConfigFilePath").size(), 1u);
}

// A wizard that only shows pages (no copy page, nothing to install) ends on Finish and runs its
// post-install actions. With a copy page that never ran, or with files but no copy page to
// install them, nothing was installed: it ends on BadFinish without them.
TEST_F(RunInstallationTest, AWizardWithoutACopyPageEndsOnFinish) {
    // lastShown is the index of the page the wizard ends on in the order listed. In the first case
    // that is Finish at 2. In the second it is BadFinish at 3, after Welcome, CopyProgress and
    // Finish. In the last two it is BadFinish at 2.
    const struct {
        const char* pages;
        const char* work; // what the description installs
        int lastShown;
        bool postInstall;
        bool installed;
    } cases[] = {
        {"<Welcome></Welcome><Readme></Readme><Finish></Finish>"
         "<BadFinish Special=\"1\"></BadFinish>",
         "", 2, true, true},
        {"<Welcome></Welcome><CopyProgress Special=\"1\"></CopyProgress><Finish></Finish>"
         "<BadFinish Special=\"1\"></BadFinish>",
         "", 3, false, false},
        {"<Welcome></Welcome><Finish></Finish><BadFinish Special=\"1\"></BadFinish>",
         "<FileSet Name=\"Core\"><FN Dest=\"[DIR]\">a.txt</FN></FileSet>", 2, false, false},
        {"<Welcome></Welcome><Finish></Finish><BadFinish Special=\"1\"></BadFinish>",
         "<Shortcuts><Add Type=\"URL\" Dest=\"d\" Target=\"t\">s</Add></Shortcuts>", 2, false,
         false},
    };
    for (const auto& c : cases) {
        // A fresh installer and handler per case keep one case's state and recorded calls out of
        // the next.
        qktest::ScriptedInstaller run;
        qktest::RecordingUiHandler handler;
        qktest::ArchiveBuilder builder;
        builder.entry("install.xml",
                      std::string("<R><ProductDesc><Fullname>Info</Fullname></ProductDesc>"
                                  "<Dialogs>") +
                          c.pages + "</Dialogs>" + c.work +
                          "<DefValues></DefValues>"
                          "<PostInstall><OpenDocument>readme.txt</OpenDocument>"
                          "</PostInstall></R>");
        const std::string path = dir.file("info.bin");
        qktest::writeFile(path, builder.end().str());
        ASSERT_EQ(run.loadPayloadArchive(path.c_str(), 0, 0), 0);
        handler.onRun = [&] {
            run.runPage(run.getCurrentPageIndex(), &handler);
            // At most 10 calls to next, so a wizard that never finishes cannot hang the test; its
            // page checks then fail instead.
            for (int i = 0; i < 10 && run.isFinished() == 0; ++i)
                run.next(&handler);
            return 0;
        };
        // The installer's failure reason is printed when the run does not return 0.
        EXPECT_EQ(run.runInstallation(&handler, nullptr), 0) << run.failureReason();
        EXPECT_EQ(run.getCurrentPageIndex(), c.lastShown) << c.pages;
        // The PostInstall OpenDocument action shows up as exactly one runProgram call when
        // post-install runs, and none otherwise.
        EXPECT_EQ(run.callsNamed("runProgram").size(), c.postInstall ? 1u : 0u) << c.pages;
        EXPECT_EQ(run.isInstalled(), c.installed ? 1 : 0) << c.pages;
    }
}

TEST_F(RunInstallationTest, AFailingHandlerGivesItsResult) {
    loadDescription(kDescription);
    ui.runResult = 3;
    // The handler's nonzero answer is returned as is, and an extra error line is logged after the
    // steps.
    EXPECT_EQ(installer.runInstallation(&ui, &log), 3);
    Lines expected = linesUpTo("Ending installation UI");
    expected.push_back("There were errors during the installation");
    EXPECT_EQ(log.lines(), expected);
    EXPECT_EQ(ui.calls, (Lines{"run()", "close()"}));
}

TEST_F(RunInstallationTest, NoHandler) {
    loadDescription(kDescription);
    // Without a handler the run stops before decompressing; a null logger is accepted as well.
    EXPECT_EQ(installer.runInstallation(nullptr, &log), -1);
    EXPECT_EQ(log.lines(), Lines{"No installer UI handler specified"});
    EXPECT_EQ(installer.runInstallation(nullptr, nullptr), -1);
}

TEST_F(RunInstallationTest, ADescriptionThatCannotBeHad) {
    // All three archives load but fail at decompression, so every case expects the same three
    // lines.
    const Lines expected = {"Decompressing installation file",
                            "Error decompressing installation file",
                            "Cannot continue due to error(s)"};
    const struct {
        const char* what;
        std::string archive;
    } cases[] = {
        {"no entry", qktest::ArchiveBuilder().end().str()},
        {"another case", qktest::ArchiveBuilder().entry("Install.xml", kDescription).end().str()},
        {"corrupt data", qktest::ArchiveBuilder()
                             .rawEntry(0x63270010, "install.xml", 100, "not a zlib stream")
                             .end()
                             .str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qktest::ScriptedInstaller fresh;
        qktest::MemoryLogger freshLog;
        const std::string path = dir.file("bad.bin");
        qktest::writeFile(path, c.archive);
        // Loading succeeds; the failure only shows once runInstallation tries to decompress the
        // description.
        ASSERT_EQ(fresh.loadPayloadArchive(path.c_str(), 0, 0), 0);
        EXPECT_EQ(fresh.runInstallation(&ui, &freshLog), -1);
        EXPECT_EQ(freshLog.lines(), expected);
    }
    EXPECT_TRUE(ui.calls.empty());
}

TEST_F(RunInstallationTest, DescriptionsThatStopTheRun) {
    const struct {
        const char* what;
        std::string description;
        std::string lastStep;
        // Left null in most cases; the failure reason is only checked where a case sets one.
        const char* reason = nullptr;
    } cases[] = {
        {"no ProductDesc",
         "<DravoGroupInstallation><Dialogs><A></A></Dialogs>"
         "<DefValues></DefValues></DravoGroupInstallation>",
         "Getting product description"},
        // A self-closing tag opens an element that is never closed, and so does a cut text.
        {"never closed",
         "<DravoGroupInstallation><ProductDesc></ProductDesc><Dialogs><A/></Dialogs>"
         "<DefValues></DefValues></DravoGroupInstallation>",
         "Installation file is incomplete"},
        {"cut short", "<DravoGroupInstallation><ProductDesc></ProductDesc><Dialogs><A></A>",
         "Installation file is incomplete"},
        {"no Dialogs",
         "<DravoGroupInstallation><ProductDesc></ProductDesc>"
         "<DefValues></DefValues></DravoGroupInstallation>",
         "Getting UI dialogs"},
        {"no DefValues",
         "<DravoGroupInstallation><ProductDesc></ProductDesc>"
         "<Dialogs><A></A></Dialogs></DravoGroupInstallation>",
         "Initializing default values"},
        {"a default value without a name",
         "<DravoGroupInstallation><ProductDesc></ProductDesc><Dialogs><A></A></Dialogs>"
         "<DefValues><Value Name=\" \" DataType=\"value\">x</Value></DefValues>"
         "</DravoGroupInstallation>",
         "Initializing default values",
         "a default value (DefValues) has an empty or blank Name, under which its variable "
         "could not be kept for the uninstall"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        qktest::ScriptedInstaller fresh;
        qktest::MemoryLogger freshLog;
        qktest::ArchiveBuilder builder;
        builder.entry("install.xml", c.description);
        const std::string path = dir.file("d.bin");
        qktest::writeFile(path, builder.end().str());
        ASSERT_EQ(fresh.loadPayloadArchive(path.c_str(), 0, 0), 0);
        EXPECT_EQ(fresh.runInstallation(&ui, &freshLog), -1);
        // lastStep is either a step name or a stop line; linesUpTo builds the right list for both.
        EXPECT_EQ(freshLog.lines(), linesUpTo(c.lastStep));
        if (c.reason != nullptr) {
            EXPECT_EQ(fresh.failureReason(), c.reason);
        }
    }
    EXPECT_TRUE(ui.calls.empty());
}

TEST_F(RunInstallationTest, ARequiredConfigurationFileThatIsMissing) {
    loadDescription(kDescription);
    // A required configuration file that does not exist stops the run after the defaults. The
    // handler gets a message box of kind 1 and no other call.
    installer.configFilePath = dir.file("missing.xml");
    installer.configFileRequired = true;
    EXPECT_EQ(installer.runInstallation(&ui, &log), -1);
    EXPECT_EQ(log.lines(), linesUpTo("Initializing default values"));
    EXPECT_EQ(ui.calls, Lines{"messageBox(Configuration file not found. Installation cannot "
                              "continue., 1)"});
}

TEST_F(RunInstallationTest, AnUninstallReadsTheDescriptionNamedByTheActionLog) {
    const std::string description = dir.file("uninstall.xml");
    qktest::writeFile(description, kDescription);
    // The trailing blank and tab after the path must not be part of the name, since the run is
    // expected to succeed.
    openActionLog(description + " \t\r\n");
    EXPECT_EQ(installer.runInstallation(&ui, &log), 0);
    // An uninstall logs reading the name from the action log and reading the file, then parses and
    // continues with the same steps.
    EXPECT_EQ(log.lines(), linesUpTo("Ending installation UI",
                                     {"Reading installation file name from action log",
                                      "Reading installation file", "Parsing installation file"}));
    ASSERT_EQ(installer.getPageCount(), 1);
    // The uninstall reads the UninstallDialogs pages, so only Bye is present and Welcome's field
    // is not read.
    EXPECT_STREQ(installer.getPage(0).name, "Bye");
    EXPECT_EQ(installer.getFieldCount(), 0);
    EXPECT_TRUE(installer.callsNamed("getConfigFilePath").empty());
    // The action log stands on its second line, for the uninstall pass.
    char line[64];
    // After the description path is taken, the action log is left at its second line, and readLine
    // keeps the CRLF.
    ASSERT_NE(installer.archive().uninstallFile()->readLine(line, sizeof line), nullptr);
    EXPECT_STREQ(line, "C:\\backup.bin\r\n");
}

TEST_F(RunInstallationTest, AnUninstallThatCannotStart) {
    const Lines nameLines = {"Reading installation file name from action log"};
    {
        SCOPED_TRACE("empty action log");
        // An empty action log has no first line to name a description, so the run stops right
        // after trying to read it.
        qktest::writeFile(dir.file("action.log"), "");
        ASSERT_EQ(installer.loadPayloadArchive(dir.file("action.log").c_str(), 0, 1), 0);
        EXPECT_EQ(installer.runInstallation(&ui, &log), -1);
        EXPECT_EQ(log.lines(),
                  (Lines{nameLines[0], "Could not obtain installation file from action log"}));
    }
    {
        SCOPED_TRACE("missing description file");
        qktest::ScriptedInstaller fresh;
        qktest::MemoryLogger freshLog;
        const std::string logPath = dir.file("second.log");
        // The log names a description file that does not exist, so reading fails before any
        // parsing.
        qktest::writeFile(logPath, dir.file("nowhere.xml") + "\r\n");
        ASSERT_EQ(fresh.loadPayloadArchive(logPath.c_str(), 0, 1), 0);
        EXPECT_EQ(fresh.runInstallation(&ui, &freshLog), -1);
        EXPECT_EQ(freshLog.lines(),
                  (Lines{nameLines[0], "Reading installation file",
                         "Error reading installation file", "Cannot continue due to error(s)"}));
    }
    {
        SCOPED_TRACE("no UninstallDialogs");
        qktest::ScriptedInstaller fresh;
        qktest::MemoryLogger freshLog;
        const std::string description = dir.file("plain.xml");
        // Valid for installing, but an uninstall looks for UninstallDialogs and stops at "Getting
        // UI dialogs".
        qktest::writeFile(description, "<DravoGroupInstallation><ProductDesc></ProductDesc>"
                                       "<Dialogs><A></A></Dialogs><DefValues></DefValues>"
                                       "</DravoGroupInstallation>");
        const std::string logPath = dir.file("third.log");
        qktest::writeFile(logPath, description + "\r\n");
        ASSERT_EQ(fresh.loadPayloadArchive(logPath.c_str(), 0, 1), 0);
        EXPECT_EQ(fresh.runInstallation(&ui, &freshLog), -1);
        EXPECT_EQ(freshLog.lines(),
                  linesUpTo("Getting UI dialogs", {nameLines[0], "Reading installation file",
                                                   "Parsing installation file"}));
    }
    EXPECT_TRUE(ui.calls.empty());
}

} // namespace
