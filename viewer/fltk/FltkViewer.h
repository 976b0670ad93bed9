#pragma once
// The window run of the viewer: opens the display, asks for a file when none was named,
// shows the main window, starts the display thread, runs the message loop and shuts down.
#include "viewer/ViewerSession.h"

namespace lumascope {

// Answers the program's exit code: the quit code of the message loop (0), 0 when the
// start-up dialog is cancelled, 4 when there is no display to show a window on.
int runViewerWindow(ViewerSession& session, bool chooseFile);

} // namespace lumascope
