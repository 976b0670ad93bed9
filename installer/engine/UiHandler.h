#pragma once
// The installer's front end. The engine (the installer object, its pages, the install driver
// and the uninstall pass) reaches the user only through these operations; it receives the
// handler as an argument and never creates or owns one. The wizard window and the console
// dialogue implement it.
//
// Pages are given by their index in the installer's page table. Callers pass zeros (null texts)
// for the fileProgress and addListLine arguments they do not have; a non-zero answer from
// either ends the install driver's file loop.
class UiHandler {
public:
    // Kinds of message box.
    enum MessageKind : int {
        kOkCancel = 0, // true on OK
        kOk = 1,       // always true
        kYesNo = 2,    // true on Yes
        // any other kind shows an OK box and answers false
    };

    virtual ~UiHandler() = default;

    // Shows the front end and runs it until the installer is finished or cancelled: 0, or -1
    // when it cannot start.
    virtual int run() = 0;
    // Called once after run returns. 0.
    virtual int close() = 0;
    // Rebuilds the input fields of the page: 0, -1 without an installer.
    virtual int buildFieldControls(int page) = 0;
    // Rebuilds the page's display elements and fields: 0, -1 without an installer.
    virtual int showPage(int page) = 0;
    // Stores every field's input in its variable: 0, -1 without an installer.
    virtual int commitFields(int page) = 0;
    // The page is being left. 0.
    virtual int leavePage(int page) = 0;
    // Asks whether to cancel the installation: true to cancel.
    virtual bool confirmCancel() = 0;

    // Button texts and states. 0.
    virtual int setHelpText(const char* text) = 0;
    virtual int setBackText(const char* text) = 0;
    virtual int setNextText(const char* text) = 0;
    virtual int setCancelText(const char* text) = 0;
    virtual int enableHelp(bool enabled) = 0;
    virtual int enableBack(bool enabled) = 0;
    virtual int enableNext(bool enabled) = 0;
    virtual int enableCancel(bool enabled) = 0;
    // Shows or hides a button: 0, -1 when the button does not exist.
    virtual int showHelp(bool shown) = 0;
    virtual int showBack(bool shown) = 0;
    virtual int showNext(bool shown) = 0;
    virtual int showCancel(bool shown) = 0;

    // Progress bars of the page (0 to 100): 0, -1 when the page has none.
    virtual int setOverallProgress(int percent) = 0;
    virtual int setCurrentProgress(int percent) = 0;
    // The status line of the page. 0.
    virtual int setStatusText(const char* text) = 0;
    // Called between files so the front end stays responsive. 0.
    virtual int fileProgress(const char* key, const char* name, int index, int count) = 0;
    // Adds a line to the page's list of changes. 0.
    virtual int addListLine(const char* key, const char* name, const char* text, int index,
                            int count) = 0;
    // Shows a message and answers as its kind says.
    virtual bool messageBox(const char* text, int kind) = 0;
    // False for a front end that answers every question itself without asking anyone (the quiet
    // console): a question whose yes would put the user's files at risk is then not asked, and
    // the answer is no.
    virtual bool asksTheUser() const { return true; }
};
