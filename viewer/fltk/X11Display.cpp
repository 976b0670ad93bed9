// What the toolkit leaves to the window system: opening the display without ending the
// program when there is none, and moving the mouse cursor.
#include <FL/Fl.H>
#include <FL/x.H>

#include "viewer/fltk/FltkWindow.h"

namespace lumascope {

bool openViewerDisplay() {
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    fl_open_display(display);
    return true;
}

void warpScreenCursor(int x, int y) {
    if (!fl_display)
        return;
    XWarpPointer(fl_display, None, RootWindow(fl_display, fl_screen), 0, 0, 0, 0, x, y);
    XFlush(fl_display);
}

} // namespace lumascope
