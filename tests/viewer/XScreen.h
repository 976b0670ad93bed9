/*
 * XScreen owns one Xlib connection, opened by its constructor and closed by its destructor, and
 * answers every query through it: findWindow walks the window tree from the root, origin and title
 * read a single window, and grab copies a rectangle of the root window into a ScreenImage of Rgb
 * values. Callers check open() first, since every other call passes the connection pointer to Xlib
 * as it is.
 */
#pragma once
// Looks at a real X display for the window tests: finds top-level windows by title, reads
// their position and grabs pixels of the screen.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <string>
#include <vector>

namespace lumascope::test {

struct Rgb {
    int r = 0, g = 0, b = 0;
};

// Pixels of a rectangle of the screen, row by row.
class ScreenImage {
public:
    ScreenImage() = default;
    // The vector value-initializes its pixels, so a fresh image is all black; a default image has
    // no pixels at all, which is how empty() marks a failed grab.
    ScreenImage(int width, int height)
        : width_(width), height_(height), pixels_(size_t(width) * height) {}
    int width() const { return width_; }
    int height() const { return height_; }
    // Pixels are row-major: in a 640-wide image, (3, 2) is element 2 × 640 + 3 = 1283; x must be
    // below width and y below height.
    Rgb& at(int x, int y) { return pixels_[size_t(y) * width_ + x]; }
    const Rgb& at(int x, int y) const { return pixels_[size_t(y) * width_ + x]; }
    bool empty() const { return pixels_.empty(); }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<Rgb> pixels_;
};

class XScreen {
public:
    explicit XScreen(const std::string& name) : display_(XOpenDisplay(name.c_str())) {}
    ~XScreen() {
        if (display_)
            XCloseDisplay(display_);
    }
    // Copying is deleted so that only one object ever closes the connection.
    XScreen(const XScreen&) = delete;
    XScreen& operator=(const XScreen&) = delete;

    bool open() const { return display_ != nullptr; }

    // A mapped window whose title starts with the prefix; 0 when there is none.
    Window findWindow(const std::string& titlePrefix) {
        return search(DefaultRootWindow(display_), titlePrefix);
    }

    // Screen position of a window's top-left corner (inside its border).
    bool origin(Window w, int& x, int& y) {
        Window child;
        return XTranslateCoordinates(display_, w, DefaultRootWindow(display_), 0, 0, &x, &y,
                                     &child) != 0;
    }

    std::string title(Window w) {
        char* name = nullptr;
        std::string s;
        if (XFetchName(display_, w, &name) && name) {
            s = name;
            XFree(name);
        }
        return s;
    }

    ScreenImage grab(int x, int y, int width, int height) {
        // XSync makes the server handle every request already sent on this connection before the
        // pixels are read.
        XSync(display_, False);
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), x, y, unsigned(width),
                                  unsigned(height), AllPlanes, ZPixmap);
        // An empty image when Xlib gives none; callers test empty() before reading pixels.
        if (!image)
            return {};
        ScreenImage out(width, height);
        for (int j = 0; j < height; ++j)
            for (int i = 0; i < width; ++i) {
                unsigned long p = XGetPixel(image, i, j);
                // Each channel is masked and shifted down to bit 0: with red mask 0xFF0000, green
                // 0xFF00 and blue 0xFF, the pixel 0xFF8040 gives (255, 128, 64).
                out.at(i, j) = Rgb{int((p & image->red_mask) >> shift(image->red_mask)),
                                   int((p & image->green_mask) >> shift(image->green_mask)),
                                   int((p & image->blue_mask) >> shift(image->blue_mask))};
            }
        XDestroyImage(image);
        return out;
    }

    int depth() const { return DefaultDepth(display_, DefaultScreen(display_)); }

private:
    // Counts the zero bits below the mask's lowest set bit: 0xFF00 gives 8; a zero mask gives 0.
    static int shift(unsigned long mask) {
        int s = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++s;
        }
        return s;
    }

    Window search(Window w, const std::string& prefix) {
        XWindowAttributes attributes;
        // Only a viewable window (mapped, with all its ancestors mapped) is matched by its title,
        // but the children of any window are still searched.
        if (XGetWindowAttributes(display_, w, &attributes) && attributes.map_state == IsViewable) {
            std::string t = title(w);
            if (!t.empty() && t.compare(0, prefix.size(), prefix) == 0)
                return w;
        }
        Window root, parent, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;
        // Depth-first, children in the order XQueryTree lists them, so the first match found is
        // returned and the rest of the tree is skipped.
        if (XQueryTree(display_, w, &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count && !found; ++i)
                found = search(children[i], prefix);
            if (children)
                XFree(children);
        }
        return found;
    }

    Display* display_;
};

} // namespace lumascope::test
