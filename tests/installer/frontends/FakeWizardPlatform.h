/*
 * An in-memory WizardPlatform for testing the wizard. Widgets live in a map keyed by increasing
 * ids and are marked dead rather than erased, so tests can still inspect them. createMainWindow
 * stores the events sink, which click calls back into. runLoop plays userActions until a postQuit
 * code is set, and processPending drains pendingActions. Message boxes and the folder browser take
 * answers from queues and fall back to defaults when these run dry. Tests queue actions, then
 * inspect widgets, messages and quit codes.
 */
#pragma once
// An in-memory windowing system for the wizard's logic: widgets are records, clicks are
// injected, message boxes and the folder browser answer from scripts, and the message loop
// runs a queue of scripted user actions.
#include "installer/frontends/WizardPlatform.h"

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace wizardtest {

using namespace wizard;

struct FakeWidget {
    WidgetSpec spec;
    bool alive = true;
    bool visible = true;
    bool enabled = true;
    bool checked = false;
    int progress = 0;
    // Widgets created after the same groupStart share a number; click uses it to uncheck the other
    // radio buttons.
    int group = 0; // radio group
    std::vector<std::string> lines;
    int selected = -1;
    // Only stored and read back through setHorizontalExtent and horizontalExtent.
    int extent = 0;
    bool image = false;
    int imageWidth = 0, imageHeight = 0;
};

class FakeWizardPlatform : public WizardPlatform {
public:
    // Set before run: makes createMainWindow fail.
    bool failWindow = false;
    std::string title;
    int outerWidth = 0, outerHeight = 0;
    bool hadIcon = false;
    // The size clientSize reports; tests may change it before the wizard lays out its pages.
    int clientWidth = 494, clientHeight = 374;
    // Null until createMainWindow succeeds; hasMainWindow tests exactly this.
    WizardEvents* events = nullptr;
    std::map<WidgetId, FakeWidget> widgets;
    std::vector<MessageRequest> messages;
    std::deque<MessageAnswer> answers;                    // default: the first button
    std::deque<std::optional<std::string>> browseAnswers; // nullopt: cancelled
    std::vector<std::string> browseTitles;
    std::deque<std::function<void()>> userActions;    // played by runLoop
    std::deque<std::function<void()>> pendingActions; // played by processPending
    // Set by the first postQuit; later codes are ignored until runLoop reads and clears it.
    std::optional<int> quit;
    std::optional<int> lastQuit; // the code the last loop ended with
    // Counts every processPending call, even when nothing was queued.
    int processCalls = 0;

    bool createMainWindow(const std::string& t, int w, int h, const unsigned char* icon,
                          WizardEvents* e) override {
        if (failWindow) {
            return false;
        }
        title = t;
        outerWidth = w;
        outerHeight = h;
        hadIcon = icon != nullptr;
        events = e;
        return true;
    }
    bool hasMainWindow() const override { return events != nullptr; }
    void clientSize(int& w, int& h) const override {
        w = clientWidth;
        h = clientHeight;
    }
    // A groupStart spec opens a new radio group for itself and the widgets after it. Ids start at
    // 1, so find can use 0 for none.
    WidgetId createWidget(const WidgetSpec& spec) override {
        FakeWidget widget;
        widget.spec = spec;
        if (spec.groupStart) {
            ++group_;
        }
        widget.group = group_;
        widgets[++last_] = widget;
        return last_;
    }
    // Takes width and height from the first 8 bytes as two 32-bit values in host byte order, so
    // the picture must hold at least 8 bytes. The picture is released when the call returns.
    WidgetId createImage(int x, int y, std::unique_ptr<unsigned char[]> picture) override {
        FakeWidget widget;
        widget.image = true;
        widget.spec.x = x;
        widget.spec.y = y;
        uint32_t w = 0, h = 0;
        std::memcpy(&w, picture.get(), 4);
        std::memcpy(&h, picture.get() + 4, 4);
        widget.imageWidth = static_cast<int>(w);
        widget.imageHeight = static_cast<int>(h);
        widgets[++last_] = widget;
        return last_;
    }
    // The record stays, so tests can still check a destroyed widget.
    void destroyWidget(WidgetId id) override { at(id).alive = false; }
    void moveWidget(WidgetId id, int x, int y, int w, int h) override {
        FakeWidget& widget = at(id);
        widget.spec.x = x;
        widget.spec.y = y;
        widget.spec.w = w;
        widget.spec.h = h;
    }
    void setText(WidgetId id, const std::string& text) override { at(id).spec.text = text; }
    std::string text(WidgetId id) const override { return widgets.at(id).spec.text; }
    void setEnabled(WidgetId id, bool on) override { at(id).enabled = on; }
    void setVisible(WidgetId id, bool on) override { at(id).visible = on; }
    void setChecked(WidgetId id, bool on) override { at(id).checked = on; }
    bool checked(WidgetId id) const override { return widgets.at(id).checked; }
    void setProgress(WidgetId id, int percent) override { at(id).progress = percent; }
    int addListLine(WidgetId id, const std::string& line) override {
        at(id).lines.push_back(line);
        // The index of the new line: 0 for the first.
        return static_cast<int>(at(id).lines.size()) - 1;
    }
    void selectListLine(WidgetId id, int index) override { at(id).selected = index; }
    // Six pixels a character.
    int textWidth(WidgetId, const std::string& text) const override {
        return 6 * static_cast<int>(text.size());
    }
    int horizontalExtent(WidgetId id) const override { return widgets.at(id).extent; }
    void setHorizontalExtent(WidgetId id, int width) override { at(id).extent = width; }

    // Queued answers are used whatever the buttons. With none queued, Yes is the answer for YesNo
    // boxes and Ok for all others.
    MessageAnswer messageBox(const MessageRequest& request) override {
        messages.push_back(request);
        if (!answers.empty()) {
            MessageAnswer answer = answers.front();
            answers.pop_front();
            return answer;
        }
        return request.buttons == MessageButtons::YesNo ? MessageAnswer::Yes : MessageAnswer::Ok;
    }
    // Every title is recorded. An empty queue or a nullopt answer counts as cancelled and leaves
    // path untouched.
    bool browseFolder(const std::string& t, std::string& path) override {
        browseTitles.push_back(t);
        std::optional<std::string> answer;
        if (!browseAnswers.empty()) {
            answer = browseAnswers.front();
            browseAnswers.pop_front();
        }
        if (!answer) {
            return false;
        }
        path = *answer;
        return true;
    }

    // Ends with the quit code, or -99 when the script ran out without one.
    int runLoop() override {
        while (!quit) {
            if (userActions.empty()) {
                return -99;
            }
            auto action = std::move(userActions.front());
            userActions.pop_front();
            action();
        }
        const int code = *quit;
        lastQuit = code;
        quit.reset();
        return code;
    }
    void postQuit(int code) override {
        if (!quit) {
            quit = code;
        }
    }
    void processPending() override {
        ++processCalls;
        // The deque is checked each round, so actions queued while draining also run in this call.
        while (!pendingActions.empty()) {
            auto action = std::move(pendingActions.front());
            pendingActions.pop_front();
            action();
        }
    }

    // A click as the user makes it: check boxes toggle, radio buttons select within their
    // group, then the window reports the command.
    void click(WidgetId id) {
        FakeWidget& widget = at(id);
        if (widget.spec.kind == WidgetKind::CheckBox) {
            widget.checked = !widget.checked;
        } else if (widget.spec.kind == WidgetKind::RadioButton) {
            for (auto& [otherId, other] : widgets) {
                if (other.alive && other.spec.kind == WidgetKind::RadioButton &&
                    other.group == widget.group) {
                    other.checked = otherId == id;
                }
            }
        }
        events->onCommand(widget.spec.controlId, 0, id);
    }
    // The live widget of this kind and text; 0 when none.
    WidgetId find(WidgetKind kind, const std::string& text) const {
        for (const auto& [id, widget] : widgets) {
            if (widget.alive && widget.spec.kind == kind && widget.spec.text == text) {
                return id;
            }
        }
        return 0;
    }
    int liveCount() const {
        int count = 0;
        for (const auto& entry : widgets) {
            count += entry.second.alive ? 1 : 0;
        }
        return count;
    }
    // Throws for an id never created.
    FakeWidget& at(WidgetId id) { return widgets.at(id); }

private:
    WidgetId last_ = 0;
    int group_ = 0;
};

} // namespace wizardtest
