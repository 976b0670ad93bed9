#pragma once
// Driving a real FLTK window on a private X server: the server, synthetic input through
// xdotool, screen pixels, and scripted steps that each wait (bounded) for a state they can see.
//
// Include gtest before this header's X headers, whose macros (None, Status) clash with it.
#include <gtest/gtest.h>

#include "PrivateXServer.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

namespace windowtest {

// Points the process at its own X server, started once: the toolkit keeps its connection for the
// life of the process.
inline bool useOwnDisplay() {
    static qktest::PrivateXServer server("1024x768x24");
    if (server.display().empty() || access("/usr/bin/xdotool", X_OK) != 0) {
        return false;
    }
    setenv("DISPLAY", server.display().c_str(), 1);
    Fl::display(server.display().c_str());
    return true;
}

// Our own requests (a dialog unmapped, a window raised) reach the server before the input, so
// the input lands where the screen now shows it should.
inline void xdotool(const std::vector<std::string>& args) {
    if (fl_display != nullptr) {
        XSync(fl_display, False);
    }
    std::vector<char*> argv{const_cast<char*>("xdotool")};
    for (const std::string& a : args) {
        argv.push_back(const_cast<char*>(a.c_str()));
    }
    argv.push_back(nullptr);
    pid_t pid;
    if (posix_spawnp(&pid, "xdotool", nullptr, nullptr, argv.data(), environ) == 0) {
        int status;
        waitpid(pid, &status, 0);
    }
}

struct Rgb {
    int r, g, b;
};

inline Rgb screenPixel(int x, int y) {
    XSync(fl_display, False);
    XImage* image =
        XGetImage(fl_display, DefaultRootWindow(fl_display), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        return {-1, -1, -1};
    }
    const unsigned long p = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return {int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
}

inline bool near(const Rgb& a, int r, int g, int b) {
    return std::abs(a.r - r) <= 24 && std::abs(a.g - g) <= 24 && std::abs(a.b - b) <= 24;
}

// True when the toolkit window is on the screen (mapped and viewable), not merely created.
inline bool viewable(Fl_Window* window) {
    if (window == nullptr || !window->shown()) {
        return false;
    }
    XSync(fl_display, False);
    XWindowAttributes attributes;
    return XGetWindowAttributes(fl_display, fl_xid(window), &attributes) != 0 &&
           attributes.map_state == IsViewable;
}

// The window's top-left corner on the screen.
inline void screenOrigin(Fl_Window* window, int& x, int& y) {
    Window child;
    XTranslateCoordinates(fl_display, fl_xid(window), DefaultRootWindow(fl_display), 0, 0, &x, &y,
                          &child);
}

// The top-level window with this title, or null.
inline Fl_Window* windowTitled(const char* title) {
    for (Fl_Window* w = Fl::first_window(); w != nullptr; w = Fl::next_window(w)) {
        if (w->label() != nullptr && std::string(w->label()) == title) {
            return w;
        }
    }
    return nullptr;
}

// The dialog with this title once it is on the screen, else null.
inline Fl_Window* shownDialog(const char* title) {
    Fl_Window* w = windowTitled(title);
    return viewable(w) ? w : nullptr;
}

// Keys go to the window under the pointer (no window manager): the pointer is moved into the
// dialog, away from its buttons, first.
inline void keyInto(Fl_Window* dialog, const char* key) {
    int x = 0, y = 0;
    screenOrigin(dialog, x, y);
    xdotool({"mousemove", std::to_string(x + 8), std::to_string(y + 8), "key", key});
}

// Scripted steps run from a timer while the toolkit's loop runs (also inside a dialog's own
// loop): each waits until its condition holds (the screen has caught up with the previous
// input), then acts. A step that waits longer than its bound fails the test with its name and
// aborts the script: every other top-level window is hidden (which ends a dialog's loop) and
// `abort` ends the main loop, so no test can hang.
struct Step {
    const char* name;
    std::function<bool()> ready;
    std::function<void()> act;
};

class Script {
public:
    static constexpr double kTick = 0.05;
    static constexpr int kBoundTicks = 100; // five seconds

    // mainWindow: the window the script leaves open; abort: ends the main loop.
    Script(std::function<Fl_Window*()> mainWindow, std::function<void()> abort)
        : main_(std::move(mainWindow)), abort_(std::move(abort)) {}
    ~Script() { finish(); }
    Script(const Script&) = delete;
    Script& operator=(const Script&) = delete;

    void add(const char* name, std::function<bool()> ready, std::function<void()> act) {
        steps_.push_back({name, std::move(ready), std::move(act)});
    }
    void start() { Fl::add_timeout(kTick, tick, this); }
    bool done() const { return next_ >= steps_.size(); }
    bool aborted() const { return aborted_; }

private:
    static void tick(void* data) {
        auto* self = static_cast<Script*>(data);
        if (self->aborted_ || self->done()) {
            return;
        }
        Step& step = self->steps_[self->next_];
        if (step.ready()) {
            ++self->next_;
            self->waited_ = 0;
            // Armed before the act, which may open a dialog and run its loop: the next steps
            // run inside it.
            Fl::repeat_timeout(kTick, tick, data);
            step.act();
        } else if (++self->waited_ > kBoundTicks) {
            ADD_FAILURE() << "step " << self->next_ << " (" << step.name
                          << ") did not become ready within five seconds";
            self->abortAll();
        } else {
            Fl::repeat_timeout(kTick, tick, data);
        }
    }

    void abortAll() {
        aborted_ = true;
        std::vector<Fl_Window*> others;
        for (Fl_Window* w = Fl::first_window(); w != nullptr; w = Fl::next_window(w)) {
            if (w != main_()) {
                others.push_back(w);
            }
        }
        for (Fl_Window* w : others) {
            w->hide();
        }
        abort_();
        // A dialog opened after this (by the code the abort returns to) is closed too.
        Fl::add_timeout(kTick, closeLateDialogs, this);
    }
    static void closeLateDialogs(void* data) {
        auto* self = static_cast<Script*>(data);
        for (Fl_Window* w = Fl::first_window(); w != nullptr; w = Fl::next_window(w)) {
            if (w != self->main_()) {
                w->hide();
                break;
            }
        }
        self->abort_();
        Fl::repeat_timeout(kTick, closeLateDialogs, data);
    }

public:
    // Stops the late-dialog watch; call after the loop has ended.
    void finish() {
        Fl::remove_timeout(tick, this);
        Fl::remove_timeout(closeLateDialogs, this);
    }

private:
    std::function<Fl_Window*()> main_;
    std::function<void()> abort_;
    std::vector<Step> steps_;
    size_t next_ = 0;
    int waited_ = 0;
    bool aborted_ = false;
};

} // namespace windowtest
