#pragma once
// The main window's logic, free of any toolkit: painting, resizing, the mouse-state stack
// that turns drags into orbit, pan and dolly moves, and the menu commands. A toolkit
// binding feeds it the window's events; it answers through ViewerPlatform and draws through
// ViewPainter.
//
// Until the display thread has handed over the fitted view (onViewReady) the controller
// keeps away from the map and the view: frames are painted without samples, mouse moves
// change nothing, and Open, Save, Merge and Properties do nothing.
#include <string>

#include "common/PinholeCamera.h"
#include "viewer/ViewNavigation.h"
#include "viewer/ViewPainter.h"
#include "viewer/ViewerPlatform.h"
#include "viewer/ViewerSession.h"

namespace lumascope {

enum class MouseButton { Left, Middle, Right };

enum MouseMode : int { kModeNone = 0, kModeOrbit = 1, kModePan = 2, kModeDolly = 3 };

inline constexpr int kInitialClientWidth = 640;
inline constexpr int kInitialClientHeight = 400;

class ViewerController {
public:
    ViewerController(ViewerSession& session, ViewerPlatform& platform, ViewPainter& painter);

    // The window exists: the painter gets the camera and the 0.25 grey background.
    void onCreate();
    // The window is going away: ends the message loop with 0.
    void onDestroy();
    void onPaint();
    // New size of the drawing area; an unchanged size is ignored.
    void onResize(int width, int height);
    // Positions are client coordinates.
    void onButtonDown(MouseButton button, bool shift, int x, int y);
    void onButtonUp(MouseButton button);
    void onMouseMove(int x, int y);
    void onCommand(int id);
    // On the main thread: the display thread has the map ready and hands over its view.
    void onViewReady(const ViewFit& fit);

    bool viewReady() const { return ready_; }
    int mouseMode() const { return stack_[depth_].mode; }
    int mouseDepth() const { return depth_; }
    const ViewPose& pose() const { return pose_; }
    const QUtils::PinholeCamera& camera() const { return camera_; }
    int clientWidth() const { return width_; }
    int clientHeight() const { return height_; }

private:
    void runCommand(int id);
    struct MouseState {
        int mode = kModeNone;
        bool captured = false;
        int lastX = 0;
        int lastY = 0;
    };
    enum { kStackSize = 4 };

    void push(int mode, int x, int y);
    void popIf(bool matches);
    void updateCamera();
    void commandOpen();
    void commandSave();
    void commandMerge();
    void commandProperties();
    void showTitle();
    static FileDialogRequest dialogRequest(const char* title, bool mustExist);

    ViewerSession& session_;
    ViewerPlatform& platform_;
    ViewPainter& painter_;
    bool ready_ = false;
    ViewPose pose_;
    QUtils::PinholeCamera camera_;
    int width_ = kInitialClientWidth;
    int height_ = kInitialClientHeight;
    MouseState stack_[kStackSize];
    int depth_ = 0;
};

// "Irradiance map viewer: <name>"
std::string windowTitle(const std::string& fileName);

} // namespace lumascope
