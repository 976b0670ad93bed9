/*
 * Runs one windowed viewer session from the display check to the exit code. It opens the display,
 * and if that fails it frees the map and returns 4. It may then ask for a file, builds window,
 * platform, painter and controller on the stack in dependency order, starts the display thread and
 * runs FLTK's loop. After the loop the display thread is told to quit and given ten seconds to
 * end.
 */
#include "viewer/fltk/FltkViewer.h"
#include "platform/display/ToolkitDisplay.h"

#include <FL/Fl.H>

#include <cstdio>
#include <cstdlib>

#include "viewer/CommandLine.h"
#include "viewer/DisplayThread.h"
#include "viewer/ViewerMenu.h"
#include "viewer/fltk/FltkWindow.h"

namespace lumascope {

namespace {

// Ten seconds, in milliseconds.
constexpr int kQuitWaitMs = 10000;

// The map is cleared before deletion, and the pointer is set to null so that a second call does
// nothing.
void freeMap(ViewerSession& session) {
    if (session.map) {
        session.map->clear();
        QUtils::deleteDefaultIrradianceMap(session.map);
        session.map = nullptr;
    }
}

FileDialogRequest startupDialog() {
    FileDialogRequest r;
    r.title = kChooseFileTitle;
    r.filters = {{"Irradiance map (*.qnmap)", "*.qnmap"}, {"All files(*.*)", "*.*"}};
    r.defaultExtension = "qnmap";
    r.mustExist = true;
    r.hasOwner = false;
    return r;
}

} // namespace

int runViewerWindow(ViewerSession& session, bool chooseFile) {
    if (!qkdisplay::openToolkitDisplay()) {
        const char* name = std::getenv("DISPLAY");
        std::fprintf(stderr, "lumascope: cannot open the window: no display%s%s\n",
                     name && *name ? " at " : " (DISPLAY is not set)", name && *name ? name : "");
        freeMap(session);
        return kExitNoWindow;
    }
    if (chooseFile) {
        std::string name;
        // Cancelling the start-up chooser ends the run with 0.
        if (!runFileChooser(startupDialog(), false, name))
            return kExitOk;
        session.setFileName(name);
    }

    // Enables posting from the display thread (Fl::awake).
    Fl::lock();
    ViewerWindow window(kInitialClientWidth, kInitialClientHeight);
    FltkPlatform platform(&window);
    MapPainter painter(window.view().painter());
    ViewerController controller(session, platform, painter);
    window.setController(&controller);
    window.copy_label(windowTitle(session.fileName).c_str());
    window.show();

    // The display thread starts only after the controller exists, because it hands the fitted view
    // to the controller through the platform.
    DisplayThread display(session, platform, controller);
    display.start();
    Fl::run();

    display.postQuit();
    if (!display.waitForEnd(kQuitWaitMs)) {
        // The display thread is still busy with the map: leave without waiting for it and
        // without tearing down what it may still use.
        std::fflush(stdout);
        std::fflush(stderr);
        // _Exit runs no destructors and no atexit handlers, which is why both streams are flushed
        // by hand first.
        std::_Exit(platform.quitCode());
    }
    // A failed start load outranks the loop's quit code.
    return session.startLoadFailed ? kExitLoadFailed : platform.quitCode();
}

} // namespace lumascope
