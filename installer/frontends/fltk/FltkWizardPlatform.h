#pragma once
// The wizard's windowing system on FLTK: one fixed-size window whose widgets are FLTK
// widgets. Constructing the object touches nothing; the toolkit is first used by
// createMainWindow (or a message box), so the object may be a static of the program.
#include "installer/frontends/WizardPlatform.h"

#include <map>
#include <memory>
#include <optional>

class Fl_Window;
class Fl_Widget;

namespace wizard {

class FltkWizardPlatform : public WizardPlatform {
public:
    FltkWizardPlatform();
    ~FltkWizardPlatform() override;
    FltkWizardPlatform(const FltkWizardPlatform&) = delete;
    FltkWizardPlatform& operator=(const FltkWizardPlatform&) = delete;

    // False, touching nothing, when no display can be reached.
    bool createMainWindow(const std::string& title, int width, int height,
                          const unsigned char* icon, WizardEvents* events) override;
    bool hasMainWindow() const override { return window_ != nullptr; }
    void clientSize(int& width, int& height) const override;

    WidgetId createWidget(const WidgetSpec& spec) override;
    WidgetId createImage(int x, int y, std::unique_ptr<unsigned char[]> picture) override;
    void destroyWidget(WidgetId widget) override;
    void moveWidget(WidgetId widget, int x, int y, int w, int h) override;

    void setText(WidgetId widget, const std::string& text) override;
    std::string text(WidgetId widget) const override;
    void setEnabled(WidgetId widget, bool enabled) override;
    void setVisible(WidgetId widget, bool visible) override;
    void setChecked(WidgetId widget, bool checked) override;
    bool checked(WidgetId widget) const override;
    void setProgress(WidgetId widget, int percent) override;

    int addListLine(WidgetId list, const std::string& line) override;
    void selectListLine(WidgetId list, int index) override;
    int textWidth(WidgetId widget, const std::string& text) const override;
    int horizontalExtent(WidgetId list) const override;
    void setHorizontalExtent(WidgetId list, int width) override;

    MessageAnswer messageBox(const MessageRequest& request) override;
    // The message box when a display can be reached (false, showing nothing, otherwise), so a
    // failure can be told also where the wizard never started.
    bool reportMessage(const MessageRequest& request);
    bool browseFolder(const std::string& title, std::string& path) override;

    int runLoop() override;
    void postQuit(int code) override;
    void processPending() override;

    // The main window, for tests that look at it.
    Fl_Window* window() const { return window_; }

private:
    struct Entry;
    static void widgetCallback(Fl_Widget* widget, void* data);
    static void closeCallback(Fl_Widget* widget, void* data);
    Entry* find(WidgetId widget) const;

    Fl_Window* window_ = nullptr;
    WizardEvents* events_ = nullptr;
    std::map<WidgetId, std::unique_ptr<Entry>> widgets_;
    WidgetId last_ = 0;
    int group_ = 0;
    std::optional<int> quit_;
};

} // namespace wizard
