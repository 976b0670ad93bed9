#pragma once
// The installer's wizard window: one fixed-size window with Help, Back, Next and Cancel along
// its bottom edge and, above them, the display elements and field controls of the current
// page. Every button press goes to the installer, which runs pages and calls back into this
// handler; the message loop ends when the installer reports that it was cancelled or finished.
// The window's close box and Escape act as the Cancel button: they ask the cancel question and
// end the run only as a cancelled one; while Cancel is disabled they do nothing.
//
// The handler may be a static object: it touches the windowing system only from run() on,
// through the platform it was given.
#include "installer/engine/PageElementTable.h"
#include "installer/engine/UiHandler.h"
#include "installer/frontends/FieldControls.h"
#include "installer/frontends/WizardPlatform.h"

#include <memory>
#include <string>
#include <vector>

class InstallerInterface;

class GuiHandler : public UiHandler, private wizard::WizardEvents {
public:
    // Control ids of the buttons.
    enum : int { kHelpId = 101, kBackId = 102, kNextId = 103, kCancelId = 104 };
    // Outer size of the window without its caption.
    static constexpr int kWindowWidth = 500;
    static constexpr int kWindowHeight = 380;

    explicit GuiHandler(wizard::WizardPlatform& platform);
    ~GuiHandler() override;
    GuiHandler(const GuiHandler&) = delete;
    GuiHandler& operator=(const GuiHandler&) = delete;

    void attach(InstallerInterface* installer) { installer_ = installer; }
    InstallerInterface* installer() const { return installer_; }

    int run() override;
    int close() override { return 0; }
    int buildFieldControls(int page) override;
    int showPage(int page) override;
    int commitFields(int page) override;
    int leavePage(int) override { return 0; }
    bool confirmCancel() override;

    int setHelpText(const char* text) override { return setButtonText(help_, text); }
    int setBackText(const char* text) override { return setButtonText(back_, text); }
    int setNextText(const char* text) override { return setButtonText(next_, text); }
    int setCancelText(const char* text) override { return setButtonText(cancel_, text); }
    int enableHelp(bool enabled) override { return enableButton(help_, enabled); }
    int enableBack(bool enabled) override { return enableButton(back_, enabled); }
    int enableNext(bool enabled) override { return enableButton(next_, enabled); }
    int enableCancel(bool enabled) override { return enableButton(cancel_, enabled); }
    int showHelp(bool shown) override { return showButton(help_, shown); }
    int showBack(bool shown) override { return showButton(back_, shown); }
    int showNext(bool shown) override { return showButton(next_, shown); }
    int showCancel(bool shown) override { return showButton(cancel_, shown); }

    int setOverallProgress(int percent) override;
    int setCurrentProgress(int percent) override;
    int setStatusText(const char* text) override;
    // Processes pending window events, so button presses made during a copy are handled.
    int fileProgress(const char* key, const char* name, int index, int count) override;
    // Adds the text to the list named "Destfilelist" and scrolls to it. A line that begins with
    // "FAILED" is also kept (failedLines), for the message that ends a failed run once the list
    // may be gone.
    int addListLine(const char* key, const char* name, const char* text, int index,
                    int count) override;
    const std::vector<std::string>& failedLines() const { return failed_; }
    bool messageBox(const char* text, int kind) override;

    // A display element's window, made by showPage.
    struct ElementWindow {
        int page;
        wizard::WidgetId widget; // 0 when the element made no window
        std::string name;
    };
    const std::vector<ElementWindow>& elementWindows() const { return elements_; }
    const std::vector<std::unique_ptr<wizard::GuiFieldControl>>& fieldControls() const {
        return fields_;
    }
    wizard::WidgetId helpButton() const { return help_; }
    wizard::WidgetId backButton() const { return back_; }
    wizard::WidgetId nextButton() const { return next_; }
    wizard::WidgetId cancelButton() const { return cancel_; }
    wizard::WidgetId separator() const { return separator_; }

private:
    void onCommand(int controlId, int code, wizard::WidgetId widget) override;
    void onClose() override;
    void onResize(int width, int height) override;

    int setButtonText(wizard::WidgetId button, const char* text);
    int enableButton(wizard::WidgetId button, bool enabled);
    int showButton(wizard::WidgetId button, bool shown);
    void layout(int width, int height);
    void clearFieldControls();
    // The newest element window with this name (without regard to case), or 0.
    const ElementWindow* findElement(const char* name) const;
    void createElement(const PageElementRecord& element, int controlId, ElementWindow& record);

    wizard::WizardPlatform& platform_;
    wizard::WidgetId back_ = 0;
    wizard::WidgetId next_ = 0;
    wizard::WidgetId cancel_ = 0;
    wizard::WidgetId help_ = 0;
    wizard::WidgetId separator_ = 0;
    std::vector<ElementWindow> elements_;
    std::vector<std::unique_ptr<wizard::GuiFieldControl>> fields_;
    InstallerInterface* installer_ = nullptr;
    std::vector<std::string> failed_;
    // Whether the close box and Escape may ask to cancel (Cancel usable).
    bool cancelEnabled_ = true;
    bool cancelShown_ = true;
};
