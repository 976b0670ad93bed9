// The wizard in a real FLTK window on a private X server: synthetic clicks with xdotool and a
// few screen pixels.

// gtest before the X headers, whose macros (None, Status) clash with it.
#include <gtest/gtest.h>

#include "installer/windows/GuiHandler.h"
#include "installer/windows/fltk/FltkWizardPlatform.h"

#include "FakeInstaller.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

extern char** environ;

// Sanitizer builds: the leak checker ignores what the system's font library keeps for the life
// of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

using namespace wizardtest;

namespace {

// An Xvfb of the test's own, so clicks and screenshots are not disturbed by other tests.
class OwnXServer {
public:
    OwnXServer() {
        int fds[2];
        if (pipe(fds) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {"Xvfb",        "-displayfd", "3",   "-screen",  "0",
                              "1024x768x24", "-nolisten",  "tcp", "-noreset", nullptr};
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) !=
            0) {
            pid_ = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (pid_ > 0 && poll(&p, 1, 20000) > 0) {
            char c;
            if (read(fds[0], &c, 1) != 1 || c == '\n') {
                break;
            }
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) {
            display_ = ":" + number;
        }
    }
    ~OwnXServer() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            int status;
            waitpid(pid_, &status, 0);
        }
    }
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// Points the process at its own X server, started once: the toolkit keeps its connection for the
// life of the process.
bool useOwnDisplay() {
    static OwnXServer server;
    if (server.display().empty() || access("/usr/bin/xdotool", X_OK) != 0) {
        return false;
    }
    setenv("DISPLAY", server.display().c_str(), 1);
    Fl::display(server.display().c_str());
    return true;
}

void xdotool(const std::vector<std::string>& args) {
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

Rgb screenPixel(int x, int y) {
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

bool near(const Rgb& a, int r, int g, int b) {
    return std::abs(a.r - r) <= 24 && std::abs(a.g - g) <= 24 && std::abs(a.b - b) <= 24;
}

// Scripted steps run from a timer while the wizard's loop runs: each waits until its condition
// holds (the window has caught up with the previous input), then acts. A step that waits more
// than five seconds fails the test and ends the loop.
struct Step {
    std::function<bool()> ready;
    std::function<void()> act;
};

struct Script {
    std::vector<Step> steps;
    std::function<void()> abort;
    size_t next = 0;
    int waited = 0;
    static void tick(void* data) {
        auto* self = static_cast<Script*>(data);
        if (self->next >= self->steps.size()) {
            return;
        }
        Step& step = self->steps[self->next];
        if (step.ready()) {
            step.act();
            ++self->next;
            self->waited = 0;
        } else if (++self->waited > 50) {
            ADD_FAILURE() << "step " << self->next << " never became ready";
            self->abort();
            return;
        }
        Fl::repeat_timeout(0.1, tick, data);
    }
};

TEST(WizardWindow, ShowsThePageTakesClicksAndEndsWhenFinished) {
    if (!useOwnDisplay()) {
        GTEST_SKIP() << "no Xvfb or xdotool";
    }

    wizard::FltkWizardPlatform platform;
    FakeInstaller installer;
    installer.pages = {
        {{"Title", kElementText, 10, 10, 300, 20, "Welcome"},
         {"Overall", kElementProgress, 10, 40, 200, 20, ""},
         {"Logo", kElementImage, 400, 10, 50, 50, "logo"}},
        {{"Done", kElementText, 10, 10, 300, 20, "Finished"}},
    };
    // An 8 x 8 picture: blue, green, red, unused bytes of pure red.
    std::string logo(8 + 64 * 4, '\0');
    logo[0] = 8;
    logo[4] = 8;
    for (int i = 0; i < 64; ++i) {
        logo[8 + i * 4 + 2] = '\xff';
    }
    installer.entries = {{"logo", logo}};
    installer.variables = {{"ICONS", "0"}};
    installer.addField(kFieldCheckBox, "Make icons", "ICONS", 0);
    GuiHandler gui(platform);
    gui.attach(&installer);

    int wx = 0, wy = 0;
    auto click = [&](int x, int y) {
        xdotool({"mousemove", std::to_string(wx + x), std::to_string(wy + y), "click", "1"});
    };
    Script script;
    const int nextX = 494 - 185 + 37, nextY = 374 - 35 + 12;
    script.abort = [&] { platform.postQuit(99); };
    script.steps = {
        {[&] { return platform.window() != nullptr && platform.window()->shown(); },
         [&] {
             Window child;
             XTranslateCoordinates(fl_display, fl_xid(platform.window()),
                                   DefaultRootWindow(fl_display), 0, 0, &wx, &wy, &child);
             gui.setOverallProgress(100);
             Fl::flush();
         }},
        {[&] { return near(screenPixel(wx + 110, wy + 50), 0, 0, 128); }, // full progress bar
         [&] {
             EXPECT_TRUE(near(screenPixel(wx + 400, wy + 200), 192, 192, 192)) << "background";
             EXPECT_TRUE(near(screenPixel(wx + 404, wy + 14), 255, 0, 0)) << "picture";
             EXPECT_TRUE(near(screenPixel(wx + 412, wy + 14), 192, 192, 192))
                 << "the picture's own size, not the element's";
             EXPECT_STREQ(platform.window()->label(), "Quon Kit - ver. 9.0.1");
             click(17, 85 + 8); // the check box
         }},
        {[&] { return installer.variables["ICONS"] == "1"; }, [&] { click(nextX, nextY); }},
        {[&] { return installer.currentPage == 1; },
         [&] {
             EXPECT_EQ(platform.window()->children(), 5 + 1) << "buttons, separator, one text";
             click(nextX, nextY); // Next on the last page ends the loop
         }},
        {[&] { return false; }, [] {}}, // waits for the loop to end
    };
    Fl::add_timeout(0.5, Script::tick, &script);
    EXPECT_EQ(gui.run(), 0);
    Fl::remove_timeout(Script::tick, &script);
    EXPECT_TRUE(installer.finished);
    EXPECT_EQ(installer.calls,
              (std::vector<std::string>{"runPage 0", "next", "runPage 1", "next"}));
}

// The top-level window with this title other than the wizard, or null.
Fl_Window* dialog(const char* title) {
    for (Fl_Window* w = Fl::first_window(); w != nullptr; w = Fl::next_window(w)) {
        if (w->label() != nullptr && std::string(w->label()) == title) {
            return w;
        }
    }
    return nullptr;
}

TEST(WizardWindow, CancelAsksFirstAndEndsOnlyOnYes) {
    if (!useOwnDisplay()) {
        GTEST_SKIP() << "no Xvfb or xdotool";
    }

    wizard::FltkWizardPlatform platform;
    FakeInstaller installer;
    installer.pages = {{{"Title", kElementText, 10, 10, 300, 20, "Welcome"}}};
    installer.onCancel = [&](UiHandler* ui) { installer.cancelled = ui->confirmCancel(); };
    GuiHandler gui(platform);
    gui.attach(&installer);
    int wx = 0, wy = 0;
    const int cancelX = 494 - 85 + 37, cancelY = 374 - 35 + 12;
    auto key = [](const char* name) { xdotool({"key", name}); };
    Script script;
    script.abort = [&] { platform.postQuit(99); };
    script.steps = {
        {[&] { return platform.window() != nullptr && platform.window()->shown(); },
         [&] {
             Window child;
             XTranslateCoordinates(fl_display, fl_xid(platform.window()),
                                   DefaultRootWindow(fl_display), 0, 0, &wx, &wy, &child);
             xdotool({"mousemove", std::to_string(wx + cancelX), std::to_string(wy + cancelY),
                      "click", "1"});
         }},
        // The question's own loop runs these steps while it waits.
        {[&] { return dialog("Cancel confirmation") != nullptr; }, [&] { key("Return"); }},
        {[&] { return dialog("Cancel confirmation") == nullptr; },
         [&] {
             EXPECT_FALSE(installer.cancelled) << "No is the default answer";
             xdotool({"mousemove", std::to_string(wx + cancelX), std::to_string(wy + cancelY),
                      "click", "1"});
         }},
        {[&] { return dialog("Cancel confirmation") != nullptr; }, [&] { key("Escape"); }},
        {[&] { return dialog("Cancel confirmation") == nullptr; },
         [&] {
             EXPECT_FALSE(installer.cancelled);
             xdotool({"mousemove", std::to_string(wx + cancelX), std::to_string(wy + cancelY),
                      "click", "1"});
         }},
        {[&] { return dialog("Cancel confirmation") != nullptr; }, [&] { key("y"); }},
        {[] { return false; }, [] {}}, // waits for the loop to end
    };
    Fl::add_timeout(0.3, Script::tick, &script);
    EXPECT_EQ(gui.run(), 0);
    Fl::remove_timeout(Script::tick, &script);
    EXPECT_TRUE(installer.cancelled);
    EXPECT_EQ(installer.calls,
              (std::vector<std::string>{"runPage 0", "cancel", "cancel", "cancel"}));
}

} // namespace
