#pragma once
// The installer's text front end: asks for every field's value at once, then drives the
// installation forward with Next only, prints the engine's report lines and asks its questions
// on the console. In quiet mode it asks nothing and answers every question positively.
//
// Input is read line by line; a line is cut to 511 characters (the rest of the line is
// dropped, not taken as the next answer) and a trailing carriage return is removed. At the end
// of the input a field keeps its value and an OK/Cancel or Yes/No question answers false.
#include "installer/engine/UiHandler.h"

#include <iosfwd>

class InstallerInterface;

class ConsoleHandler : public UiHandler {
public:
    // Reads from standard input and writes to standard output.
    ConsoleHandler();
    ConsoleHandler(std::istream& in, std::ostream& out);

    void attach(InstallerInterface* installer) { installer_ = installer; }
    InstallerInterface* installer() const { return installer_; }
    // Uninstalling: the dialogue's own lines say "uninstall" ("Starting uninstall.", "Uninstall
    // completed.", ...) where they otherwise say "installation".
    void setUninstalling(bool uninstalling) { uninstalling_ = uninstalling; }
    // Quiet: no field prompts, and every question answers true without a prompt.
    void setQuiet(bool quiet) { quiet_ = quiet; }
    bool quiet() const { return quiet_; }
    bool asksTheUser() const override { return !quiet_; }

    // The dialogue: 0, or -1 without an installer.
    int run() override;
    int close() override { return 0; }
    int buildFieldControls(int) override { return 0; }
    int showPage(int) override { return 0; }
    int commitFields(int) override { return 0; }
    int leavePage(int) override { return 0; }
    bool confirmCancel() override { return false; }

    int setHelpText(const char*) override { return 0; }
    int setBackText(const char*) override { return 0; }
    int setNextText(const char*) override { return 0; }
    int setCancelText(const char*) override { return 0; }
    int enableHelp(bool) override { return 0; }
    int enableBack(bool) override { return 0; }
    int enableNext(bool) override { return 0; }
    int enableCancel(bool) override { return 0; }
    int showHelp(bool) override { return 0; }
    int showBack(bool) override { return 0; }
    int showNext(bool) override { return 0; }
    int showCancel(bool) override { return 0; }

    int setOverallProgress(int) override { return 0; }
    int setCurrentProgress(int) override { return 0; }
    int setStatusText(const char*) override { return 0; }
    int fileProgress(const char*, const char*, int, int) override { return 0; }
    // Prints the text and a line end.
    int addListLine(const char* key, const char* name, const char* text, int index,
                    int count) override;
    bool messageBox(const char* text, int kind) override;

private:
    // One input line into `line` (at most kLineLength - 1 characters); false at the end of the
    // input.
    bool readLine(char* line);
    void askFields();

    static constexpr int kLineLength = 512;

    std::istream& in_;
    std::ostream& out_;
    InstallerInterface* installer_ = nullptr;
    bool uninstalling_ = false;
    bool quiet_ = false;
};
