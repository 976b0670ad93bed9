#pragma once
// Walking a packed kit through its wizard, as its own process on a private X server: the kit's
// folder (packed with kitpack, with an environment that keeps the registry and state inside it)
// and the wizard's window seen through a connection of our own (pixels, synthetic clicks and
// keys with xdotool). Every wait is bounded.
//
// Include gtest before this header's X headers, whose macros (None, Status) clash with it.
#include "KitPackage.h"
#include "tests/installer/frontends/WindowScript.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace kitwalk {

namespace fs = std::filesystem;
using windowtest::near;
using windowtest::Rgb;

// A picture of one colour, as a netpbm file for kitpack's --image.
struct Marker {
    const char* key;
    int r, g, b;
};

inline std::string ppm(int w, int h, const Marker& m) {
    std::string bytes = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
    for (int i = 0; i < w * h; ++i) {
        bytes += static_cast<char>(m.r);
        bytes += static_cast<char>(m.g);
        bytes += static_cast<char>(m.b);
    }
    return bytes;
}

// A kit in its own folder: the files under src/, packed into setup.bin.
class KitFolder {
public:
    KitFolder() {
        if (const char* home = std::getenv("HOME")) {
            home_ = home;
        }
        ::setenv("HOME", dir_.file("home").c_str(), 1);
        for (const char* d : {"src", "tmp", "state", "home"}) {
            fs::create_directories(dir_.file(d));
        }
    }
    ~KitFolder() { ::setenv("HOME", home_.c_str(), 1); }
    KitFolder(const KitFolder&) = delete;
    KitFolder& operator=(const KitFolder&) = delete;

    // A source file of the kit, under src/.
    void put(const std::string& name, const std::string& bytes) {
        qktest::writeFile(dir_.file("src/" + name), bytes);
    }
    // Packs src/install.xml with the files it names, the entries (key: source file under src/)
    // and the pictures (key: w x h of the marker's colour).
    bool pack(const std::map<std::string, std::string>& entries,
              const std::vector<std::pair<Marker, std::pair<int, int>>>& pictures) {
        std::vector<std::string> argv{
            KITPACK_PATH, "--program", KITSETUP_PATH, "--description", dir_.file("src/install.xml"),
            "--output",   setup()};
        for (const auto& [key, source] : entries) {
            argv.push_back("--entry");
            argv.push_back(key + "=" + dir_.file("src/" + source));
        }
        for (const auto& [marker, size] : pictures) {
            const std::string file = dir_.file(std::string("src/") + marker.key + ".ppm");
            qktest::writeFile(file, ppm(size.first, size.second, marker));
            argv.push_back("--image");
            argv.push_back(std::string(marker.key) + "=" + file);
        }
        const bool packed =
            qktest::waitChild(
                qktest::spawnChild(argv, dir_.path(), dir_.file("pack.out"), dir_.file("pack.err")),
                20) == 0;
        if (packed) {
            fs::permissions(setup(), fs::perms::owner_all);
        }
        return packed;
    }
    std::string packError() const { return qktest::readFile(dir_.file("pack.err")); }
    std::string setup() const { return dir_.file("setup.bin"); }
    std::string inst() const { return dir_.file("inst"); }
    std::string file(const char* name) const { return dir_.file(name); }
    const std::string& path() const { return dir_.path(); }

private:
    qktest::TempDir dir_;
    qktest::ProgramEnvironment programs_{dir_};
    std::string home_;
};

// A top-level window on our X server, seen through a connection of our own.
class WindowView {
public:
    explicit WindowView(const std::string& display) : display_(XOpenDisplay(display.c_str())) {}
    ~WindowView() {
        if (display_ != nullptr) {
            XCloseDisplay(display_);
        }
    }
    WindowView(const WindowView&) = delete;
    WindowView& operator=(const WindowView&) = delete;
    bool open() const { return display_ != nullptr; }

    // Finds the viewable top-level window whose title starts with `title` and makes its client
    // area the one the other operations address.
    bool findWindow(const std::string& title) {
        Window root = DefaultRootWindow(display_), parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree(display_, root, &root, &parent, &children, &count) == 0) {
            return false;
        }
        bool found = false;
        for (unsigned int i = 0; i < count && !found; ++i) {
            char* name = nullptr;
            XWindowAttributes a;
            if (XGetWindowAttributes(display_, children[i], &a) != 0 && a.map_state == IsViewable &&
                XFetchName(display_, children[i], &name) != 0 && name != nullptr) {
                if (std::string(name).rfind(title, 0) == 0) {
                    Window child;
                    XTranslateCoordinates(display_, children[i], root, 0, 0, &x_, &y_, &child);
                    w_ = a.width;
                    h_ = a.height;
                    found = true;
                }
                XFree(name);
            }
        }
        if (children != nullptr) {
            XFree(children);
        }
        return found;
    }
    // The found window's place on the screen.
    int left() const { return x_; }
    int top() const { return y_; }
    int width() const { return w_; }
    int height() const { return h_; }

    // A pixel of the window, at client coordinates.
    Rgb pixel(int x, int y) {
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), x_ + x, y_ + y, 1, 1,
                                  AllPlanes, ZPixmap);
        if (image == nullptr) {
            return {-1, -1, -1};
        }
        const unsigned long p = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return {int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)};
    }
    bool shows(int x, int y, const Marker& m) { return near(pixel(x, y), m.r, m.g, m.b); }

    // Pixels of a client rectangle that are nearly black (text).
    int darkPixels(int x, int y, int w, int h) {
        return countPixels(x, y, w, h,
                           [](int r, int g, int b) { return r < 80 && g < 80 && b < 80; });
    }
    // Pixels of a client rectangle near the colour.
    int pixelsNear(int x, int y, int w, int h, int r, int g, int b) {
        return countPixels(x, y, w, h, [&](int pr, int pg, int pb) {
            return near({pr, pg, pb}, r, g, b);
        });
    }

    void click(int x, int y) const {
        windowtest::xdotool(
            {"mousemove", std::to_string(x_ + x), std::to_string(y_ + y), "click", "1"});
    }
    // Keys go to the window under the pointer (no window manager): the pointer goes to (x, y)
    // of the window first.
    void key(int x, int y, const char* keys) const {
        windowtest::xdotool(
            {"mousemove", std::to_string(x_ + x), std::to_string(y_ + y), "key", keys});
    }

    // With QK_WALK_SHOTS naming a folder, writes the window there as NAME.ppm, for a person to
    // look at.
    void saveShot(const std::string& name) {
        if (const char* folder = std::getenv("QK_WALK_SHOTS")) {
            save(std::string(folder) + "/" + name + ".ppm");
        }
    }
    // Writes the window as a netpbm picture.
    void save(const std::string& file) {
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), x_, y_, unsigned(w_),
                                  unsigned(h_), AllPlanes, ZPixmap);
        if (image == nullptr) {
            return;
        }
        std::string bytes = "P6\n" + std::to_string(w_) + " " + std::to_string(h_) + "\n255\n";
        for (int j = 0; j < h_; ++j) {
            for (int i = 0; i < w_; ++i) {
                const unsigned long p = XGetPixel(image, i, j);
                bytes += static_cast<char>((p >> 16) & 255);
                bytes += static_cast<char>((p >> 8) & 255);
                bytes += static_cast<char>(p & 255);
            }
        }
        XDestroyImage(image);
        qktest::writeFile(file, bytes);
    }

private:
    template <typename Test> int countPixels(int x, int y, int w, int h, Test test) {
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), x_ + x, y_ + y,
                                  unsigned(w), unsigned(h), AllPlanes, ZPixmap);
        if (image == nullptr) {
            return -1;
        }
        int count = 0;
        for (int j = 0; j < h; ++j) {
            for (int i = 0; i < w; ++i) {
                const unsigned long p = XGetPixel(image, i, j);
                count += test(int((p >> 16) & 255), int((p >> 8) & 255), int(p & 255)) ? 1 : 0;
            }
        }
        XDestroyImage(image);
        return count;
    }

    Display* display_;
    int x_ = 0, y_ = 0, w_ = 0, h_ = 0;
};

// Polls `ready` every 50 ms for at most five seconds.
inline bool within5s(const std::function<bool()>& ready) {
    for (int i = 0; i < 100; ++i) {
        if (ready()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return ready();
}

// One step of a walk: it waits (bounded) until `ready`, then acts.
struct WalkStep {
    std::string name;
    std::function<bool()> ready;
    std::function<void()> act;
};

// Waits for the wizard's window by its title, then runs the steps in order, the window saved for
// review at each (named after `walk`). False, with a failure naming the step, at the first
// step not seen.
inline bool walkWizard(WindowView& screen, const std::string& title, const std::string& walk,
                       const std::vector<WalkStep>& steps) {
    if (!within5s([&] { return screen.findWindow(title); })) {
        ADD_FAILURE() << "the wizard's window did not appear";
        return false;
    }
    int number = 0;
    for (const WalkStep& step : steps) {
        const bool seen = within5s(step.ready);
        screen.saveShot(walk + "-" + std::to_string(++number) + "-" + step.name);
        if (!seen) {
            ADD_FAILURE() << "did not see " << step.name;
            return false;
        }
        step.act();
    }
    return true;
}

// After a walk that went through (`walked`), waits (bounded) for the wizard's process to end;
// otherwise, or when it does not end, kills it. True when it ended by itself, with its wait
// status in `status`.
inline bool wizardEnded(pid_t pid, bool walked, int& status) {
    const bool ended = walked && within5s([&] { return waitpid(pid, &status, WNOHANG) == pid; });
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    return ended;
}

} // namespace kitwalk
