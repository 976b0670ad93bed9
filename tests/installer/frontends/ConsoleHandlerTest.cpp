// The console dialogue with injected input and output streams.
#include "installer/frontends/ConsoleHandler.h"

#include "FakeInstaller.h"

#include <gtest/gtest.h>

#include <sstream>

using wizardtest::FakeInstaller;

namespace {

// in and out are declared before handler, so they are built first and can be bound to it; the two
// pages give run two pages to walk.
struct Console {
    std::istringstream in;
    std::ostringstream out;
    ConsoleHandler handler{in, out};
    FakeInstaller installer;

    explicit Console(const std::string& input) : in(input) {
        installer.pages.resize(2);
        handler.attach(&installer);
    }
};

TEST(ConsoleHandler, AsksEveryFieldThenRunsPagesForwardToTheEnd) {
    // The input lines answer the fields in order: a new folder, an empty line that keeps Icons,
    // and "selected" for Mode.
    Console c("D:\\Apps\n\nselected\n");
    c.installer.variables = {{"DIR", "C:\\Kit"}, {"ICONS", "1"}, {"MODE", "0"}};
    c.installer.addField(kFieldDirectory, "Folder", "DIR", 0);
    c.installer.addField(kFieldCheckBox, "Icons", "ICONS", 1);
    // The Mode field is on page 1, yet its prompt appears with the others before any page runs.
    // The typed value is stored as is, unchecked against "a;b".
    c.installer.addField(kFieldRadioButtons, "Mode", "MODE", 1, -1, -1, "a;b");
    EXPECT_EQ(c.handler.run(), 0);
    EXPECT_EQ(c.out.str(), "Starting installation.\n"
                           "Folder=C:\\Kit\nType new value or <Enter> to keep the default: "
                           "Icons=1\nType new value or <Enter> to keep the default: "
                           "Mode=0\nType new value or <Enter> to keep the default: "
                           "Installation completed.\n");
    EXPECT_EQ(c.installer.variables["DIR"], "D:\\Apps");
    EXPECT_EQ(c.installer.variables["ICONS"], "1"); // Enter keeps the shown value
    EXPECT_EQ(c.installer.variables["MODE"], "selected");
    EXPECT_EQ(c.installer.calls,
              (std::vector<std::string>{"runPage 0", "next", "runPage 1", "next"}));
}

TEST(ConsoleHandler, SkipsFalseConditionsShowsUnreadableAsEmptyAndKeepsValuesAtEndOfInput) {
    Console c("");
    c.installer.variables = {{"A", "x"}};
    // A page of -1 hides the field. NOPE has no value, so it shows empty and, at the end of input,
    // no variable is created for it.
    c.installer.addField(kFieldCheckBox, "Hidden", "A", -1);
    c.installer.addField(kFieldDirectory, "Missing", "NOPE", 0);
    c.installer.addField(kFieldCheckBox, "Shown", "A", 0);
    EXPECT_EQ(c.handler.run(), 0);
    EXPECT_EQ(c.out.str(), "Starting installation.\n"
                           "Missing=\nType new value or <Enter> to keep the default: "
                           "Shown=x\nType new value or <Enter> to keep the default: "
                           "Installation completed.\n");
    EXPECT_EQ(c.installer.variables.size(), 1u);
    EXPECT_EQ(c.installer.variables["A"], "x");
}

// A run that finished without installing everything says nothing of completion; the program
// reports the failure.
TEST(ConsoleHandler, FinishedButNotInstalledPrintsNoCompletionLine) {
    Console c("");
    // Quiet, so no prompts; installed is false, so a finished run prints only the start line.
    c.handler.setQuiet(true);
    c.installer.installed = false;
    EXPECT_EQ(c.handler.run(), 0);
    EXPECT_TRUE(c.installer.finished);
    EXPECT_EQ(c.out.str(), "Starting installation.\n");
}

TEST(ConsoleHandler, RefusedNextEndsWithoutCompletionLine) {
    Console c("");
    // The first next answers -1, so the run stops after page 0 without running page 1.
    c.installer.nextAnswers = {-1};
    EXPECT_EQ(c.handler.run(), 0);
    EXPECT_EQ(c.out.str(), "Starting installation.\nInstallation cannot continue.\n");
    EXPECT_EQ(c.installer.calls, (std::vector<std::string>{"runPage 0", "next"}));
}

TEST(ConsoleHandler, CancelledRunSaysSo) {
    Console c("");
    // Setting cancelled during next makes the run end with the cancellation line.
    c.installer.onNext = [&](UiHandler*) { c.installer.cancelled = true; };
    EXPECT_EQ(c.handler.run(), 0);
    EXPECT_EQ(c.out.str(), "Starting installation.\nInstallation was cancelled.\n");
}

// An uninstall says what it does, at its start and at its end.
TEST(ConsoleHandler, AnUninstallSaysSo) {
    struct Case {
        bool installed;
        bool cancelled;
        const char* output;
    } cases[] = {
        {true, false, "Starting uninstall.\nUninstall completed.\n"},
        {false, false, "Starting uninstall.\n"},
        {true, true, "Starting uninstall.\nUninstall was cancelled.\n"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.output);
        Console c("");
        c.handler.setQuiet(true);
        c.handler.setUninstalling(true);
        c.installer.installed = k.installed;
        if (k.cancelled)
            c.installer.onNext = [&](UiHandler*) { c.installer.cancelled = true; };
        EXPECT_EQ(c.handler.run(), 0);
        EXPECT_EQ(c.out.str(), k.output);
    }
}

TEST(ConsoleHandler, QuietAsksNothingAndAnswersEveryQuestionPositively) {
    Console c("no\nno\n");
    c.handler.setQuiet(true);
    c.installer.variables = {{"DIR", "C:\\Kit"}};
    c.installer.addField(kFieldDirectory, "Folder", "DIR", 0);
    // onNext runs on both next calls (two pages), so the list line is printed twice. In quiet mode
    // every message box answers true, even for the unknown kind 7.
    c.installer.onNext = [&](UiHandler* ui) {
        ui->addListLine(nullptr, nullptr, "Copying a.txt", 0, 0);
        EXPECT_TRUE(ui->messageBox("Undo the changes?", UiHandler::kYesNo));
        EXPECT_TRUE(ui->messageBox("Go on?", UiHandler::kOkCancel));
        EXPECT_TRUE(ui->messageBox("Odd", 7));
    };
    EXPECT_EQ(c.handler.run(), 0);
    EXPECT_EQ(c.out.str(), "Starting installation.\nCopying a.txt\nCopying a.txt\n"
                           "Installation completed.\n");
    EXPECT_EQ(c.installer.variables["DIR"], "C:\\Kit");
}

TEST(ConsoleHandler, WithoutInstallerCannotStart) {
    std::istringstream in;
    std::ostringstream out;
    // Never attached to an installer, so run fails without writing anything.
    ConsoleHandler handler(in, out);
    EXPECT_EQ(handler.run(), -1);
    EXPECT_EQ(out.str(), "");
}

struct QuestionCase {
    int kind;
    const char* input;
    bool answer;
    const char* prompt;
};

TEST(ConsoleHandler, QuestionsPromptByKindAndReadOneLine) {
    // "ok" matches in any case and with \r\n, but "okay" does not. kOk is true whatever is typed,
    // and yes/no needs the whole word "yes". An unknown kind prints no prompt and answers false.
    const QuestionCase cases[] = {
        {UiHandler::kOkCancel, "ok\n", true, "Type 'ok' or 'cancel': "},
        {UiHandler::kOkCancel, "oK\r\n", true, "Type 'ok' or 'cancel': "},
        {UiHandler::kOkCancel, "OK\n", true, "Type 'ok' or 'cancel': "},
        {UiHandler::kOkCancel, "cancel\n", false, "Type 'ok' or 'cancel': "},
        {UiHandler::kOkCancel, "okay\n", false, "Type 'ok' or 'cancel': "},
        {UiHandler::kOkCancel, "", false, "Type 'ok' or 'cancel': "},
        {UiHandler::kOk, "whatever\n", true, "Press <Enter>"},
        {UiHandler::kOk, "", true, "Press <Enter>"},
        {UiHandler::kYesNo, "YES\n", true, "Type 'yes' or 'no' :"},
        {UiHandler::kYesNo, "y\n", false, "Type 'yes' or 'no' :"},
        {UiHandler::kYesNo, "no\n", false, "Type 'yes' or 'no' :"},
        {5, "ok\n", false, ""},
    };
    for (const QuestionCase& q : cases) {
        std::istringstream in(std::string(q.input) + "rest\n");
        std::ostringstream out;
        ConsoleHandler handler(in, out);
        EXPECT_EQ(handler.messageBox("Overwrite?", q.kind), q.answer) << q.input;
        EXPECT_EQ(out.str(), std::string("Overwrite?\n") + q.prompt) << q.input;
        // With an empty input, the line read as the answer is "rest" itself, so nothing is left to
        // check.
        if (q.input[0] != '\0') {
            std::string rest;
            std::getline(in, rest);
            EXPECT_EQ(rest, "rest") << "reads exactly one line";
        }
    }
}

TEST(ConsoleHandler, LongLinesAreCutAndTheirRestDropped) {
    Console c(std::string(700, 'p') + "\nsecond\n");
    c.installer.variables = {{"A", ""}, {"B", ""}};
    c.installer.addField(kFieldDirectory, "A", "A", 0);
    c.installer.addField(kFieldDirectory, "B", "B", 0);
    c.handler.run();
    // Of the 700-character line only 511 characters are kept, and the rest of that line is
    // dropped, so B gets the next line whole.
    EXPECT_EQ(c.installer.variables["A"], std::string(511, 'p'));
    EXPECT_EQ(c.installer.variables["B"], "second");
}

TEST(ConsoleHandler, EveryOtherOperationDoesNothing) {
    std::istringstream in;
    std::ostringstream out;
    ConsoleHandler h(in, out);
    EXPECT_FALSE(h.confirmCancel());
    // All these return 0 and write nothing; the sum checks them together.
    EXPECT_EQ(h.close() + h.buildFieldControls(0) + h.showPage(0) + h.commitFields(0) +
                  h.leavePage(0) + h.setHelpText("x") + h.enableNext(false) + h.showBack(false) +
                  h.setOverallProgress(5) + h.setCurrentProgress(5) + h.setStatusText("x") +
                  h.fileProgress(nullptr, nullptr, 0, 0),
              0);
    EXPECT_EQ(h.addListLine(nullptr, nullptr, "line", 0, 0), 0);
    EXPECT_EQ(out.str(), "line\n");
}

} // namespace
