/*
 * Reaches the X display through Xlib and hands it to FLTK, reusing any display FLTK already holds;
 * the cursor is warped relative to the root window.
 */
#include "platform/display/ToolkitDisplay.h"

#include <FL/Fl.H>
#include <FL/x.H>

namespace qkdisplay {

bool openToolkitDisplay() {
    if (fl_display)
        return true;
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    fl_open_display(display);
    return true;
}

void warpCursor(int x, int y) {
    if (!fl_display)
        return;
    XWarpPointer(fl_display, None, RootWindow(fl_display, fl_screen), 0, 0, 0, 0, x, y);
    XFlush(fl_display);
}

} // namespace qkdisplay
