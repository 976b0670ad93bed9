/*
 * Connects the viewer window to its painter. Window events arrive as onX calls; they update the
 * view pose and a pinhole camera derived from it, and the controller answers through
 * ViewerPlatform and ViewPainter. The pose is the state that mouse moves change, and updateCamera
 * follows every change so that the camera whose address the painter received in onCreate matches
 * it. Drags run through a small mouse-state stack: its top entry picks orbit, pan or dolly and
 * remembers the last cursor position. Menu commands enter through onCommand, and Open and Merge
 * load into a separate map first, so a file that fails to load leaves the shown map as it was.
 */
#include "viewer/ViewerController.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "viewer/FailureLines.h"
#include "viewer/ViewerMenu.h"

namespace lumascope {

namespace {

// Grey level used for all three channels of the clear colour, which onCreate sets once.
constexpr float kBackgroundGrey = 0.25f;

} // namespace

std::string windowTitle(const std::string& fileName) {
    // The buffer has 64 bytes beyond the longest stored file name for the title's fixed text, and
    // snprintf truncates rather than overruns.
    char buffer[kFileNameCapacity + 64];
    std::snprintf(buffer, sizeof buffer, kWindowTitleFormat, fileName.c_str());
    return buffer;
}

ViewerController::ViewerController(ViewerSession& session, ViewerPlatform& platform,
                                   ViewPainter& painter)
    : session_(session), platform_(platform), painter_(painter) {
    // The camera is built at once from the default pose and the 640 by 400 start size, so camera()
    // is consistent before any window event.
    updateCamera();
}

void ViewerController::onCreate() {
    // The stack returns to its empty bottom entry, and the painter gets camera_'s address, so
    // later updateCamera calls reach it without another setCamera.
    depth_ = 0;
    stack_[0] = MouseState{};
    painter_.setCamera(&camera_);
    painter_.setClearColor(kBackgroundGrey, kBackgroundGrey, kBackgroundGrey);
}

void ViewerController::onDestroy() {
    platform_.postQuit(0);
}

void ViewerController::onPaint() {
    // Until onViewReady the map is withheld, and the painter only clears the frame.
    painter_.paint(ready_ ? session_.map : nullptr);
}

void ViewerController::onResize(int width, int height) {
    // Returning early on an unchanged size saves a camera rebuild and a redraw for repeated resize
    // events.
    if (width == width_ && height == height_)
        return;
    width_ = width;
    height_ = height;
    // The camera's image size and scale depend on width_, so the camera is rebuilt before the
    // painter resizes and a frame is drawn.
    updateCamera();
    painter_.resize(width, height);
    platform_.drawNow();
}

void ViewerController::updateCamera() {
    CameraFrame f = frameFromPose(pose_);
    camera_.setFrame(f.position, f.direction, f.up, f.right);
    camera_.fieldOfView = kViewFieldOfView;
    camera_.imageWidth = static_cast<float>(width_);
    camera_.imageHeight = static_cast<float>(height_);
    // A zero-width window keeps the last finite scale.
    if (width_ > 0) {
        // The scale is the image-plane width per pixel. For example, at width 640 it is 2 *
        // tan(pi/8) / 640, about 0.8284 / 640 = 0.001294; the vertical scale has the same size
        // with the opposite sign.
        camera_.horizontalScale =
            2.0f * std::tan(kViewFieldOfView / 2) / static_cast<float>(width_);
        camera_.verticalScale = -camera_.horizontalScale;
    }
    // Every call rewrites the lens settings with the same fixed values, so nothing else needs to
    // set them.
    camera_.lensRadius = 0.0f;
    camera_.focusDistance = 1.0f;
    camera_.lensExponent = 1.0f;
    camera_.blades = 0;
    camera_.bladeCount = 6;
    camera_.bladeRotation = 0.0f;
    camera_.apertureAnisotropy = 0.0f;
}

void ViewerController::push(int mode, int x, int y) {
    // A push is taken only from the empty bottom entry, so depth_ stays at 0 or 1.
    if (depth_ != 0 || depth_ + 1 >= kStackSize)
        return;
    ++depth_;
    // The press position becomes the first last position that move deltas are measured from.
    stack_[depth_] = MouseState{mode, true, x, y};
}

void ViewerController::popIf(bool matches) {
    // A release that does not match the running mode, or that comes with no drag running, changes
    // nothing.
    if (!matches || depth_ == 0)
        return;
    // The capture of the popped entry is released here; the toolkit holds the mouse for
    // the entry below again only when it had it.
    stack_[depth_] = MouseState{};
    --depth_;
}

void ViewerController::onButtonDown(MouseButton button, bool shift, int x, int y) {
    // A button pressed during a running drag is ignored. Left orbits, shift plus left or the
    // middle button pans, and right dollies.
    if (depth_ != 0)
        return;
    switch (button) {
    case MouseButton::Left:
        push(shift ? kModePan : kModeOrbit, x, y);
        break;
    case MouseButton::Middle:
        push(kModePan, x, y);
        break;
    case MouseButton::Right:
        push(kModeDolly, x, y);
        break;
    }
}

void ViewerController::onButtonUp(MouseButton button) {
    // At depth 0 the bottom entry's mode is kModeNone, so no case matches. A left release ends
    // either orbit or pan, because the left button starts both.
    int mode = stack_[depth_].mode;
    switch (button) {
    case MouseButton::Left:
        popIf(mode == kModeOrbit || mode == kModePan);
        break;
    case MouseButton::Middle:
        popIf(mode == kModePan);
        break;
    case MouseButton::Right:
        popIf(mode == kModeDolly);
        break;
    }
}

void ViewerController::onMouseMove(int x, int y) {
    MouseState& s = stack_[depth_];
    // Hovering with no drag returns here. Before the view is ready, drags are ignored too, though
    // the stack still records them.
    if (s.mode == kModeNone || !ready_)
        return;
    switch (s.mode) {
    case kModeOrbit:
        // A move that is undefined leaves the pose unchanged. The result is not needed, because
        // the camera is rebuilt either way.
        orbitView(pose_, s.lastX, s.lastY, x, y);
        break;
    case kModePan:
        panView(pose_, s.lastX, s.lastY, x, y);
        break;
    case kModeDolly:
        dollyView(pose_, s.lastY, y);
        break;
    }
    updateCamera();
    int originX = 0, originY = 0, screenWidth = 0, screenHeight = 0;
    platform_.clientOrigin(originX, originY);
    platform_.screenSize(screenWidth, screenHeight);
    // The last position is always replaced by the wrapped one, so after a warp the next delta is
    // measured from where the cursor now is, not from the edge.
    CursorWrap w = wrapCursor(x, y, originX, originY, screenWidth, screenHeight);
    s.lastX = w.lastX;
    s.lastY = w.lastY;
    if (w.warp)
        platform_.warpCursor(w.cursorX, w.cursorY);
    platform_.drawNow();
}

void ViewerController::onViewReady(const ViewFit& fit) {
    // Pose, far distance and camera are set before ready_ opens the map and the mouse to the
    // controller; invalidate then brings the first frame with samples.
    pose_ = fit.pose;
    painter_.setFarDistance(fit.farDistance);
    updateCamera();
    ready_ = true;
    platform_.invalidate();
}

void ViewerController::showTitle() {
    platform_.setTitle(windowTitle(session_.fileName));
}

FileDialogRequest ViewerController::dialogRequest(const char* title, bool mustExist) {
    FileDialogRequest r;
    r.title = title;
    r.filters = {{"Irradiance map (*.qnmap)", "*.qnmap"}, {"All files(*.*)", "*.*"}};
    r.defaultExtension = "qnmap";
    r.mustExist = mustExist;
    // These dialogs open over the main window, unlike the start-up chooser in FltkViewer, which
    // sets hasOwner to false.
    r.hasOwner = true;
    return r;
}

void ViewerController::onCommand(int id) {
    // Called from the toolkit's event loop, which an exception must not reach: memory that runs
    // out in a command beyond the cases it handles itself ends the command with a message.
    try {
        runCommand(id);
    } catch (const std::bad_alloc& failure) {
        // The box text is fixed, and the library's reason goes only to standard error.
        platform_.errorBox(kOutOfMemoryText, kMessageCaption,
                           std::string("lumascope: not enough memory: ") + failure.what() + "\n");
    }
}

void ViewerController::runCommand(int id) {
    // kMenuFile and any unknown id reach default and do nothing. Exit posts quit code 0, as
    // closing the window does.
    switch (id) {
    case kMenuOpen:
        commandOpen();
        break;
    case kMenuSave:
        commandSave();
        break;
    case kMenuMerge:
        commandMerge();
        break;
    case kMenuProperties:
        commandProperties();
        break;
    case kMenuExit:
        platform_.postQuit(0);
        break;
    case kMenuAbout:
        platform_.messageBox(kAboutText, kAboutCaption);
        break;
    default:
        break;
    }
}

void ViewerController::commandOpen() {
    if (!ready_ || !session_.map)
        return;
    std::string name = session_.fileName;
    // The dialog starts from the current file name and writes the choice into name only when it is
    // confirmed.
    if (!platform_.openFileDialog(dialogRequest(kChooseLoadTitle, true), name))
        return;
    // The name is clipped to 511 characters, as the session stores it, so the loaded name and the
    // title agree.
    name = ViewerSession::clippedFileName(name);
    // Into a map of its own: the one on show is replaced only by a whole file.
    IrradianceMap* fresh = QUtils::newDefaultIrradianceMap();
    if (fresh) {
        const IrradianceMapParams params = viewerMapParams();
        // The new map gets the viewer's parameters, with neighbour mode 2, before it loads.
        fresh->setParams(1, &params, 0);
    }
    // A failed allocation leaves result at 0. The !fresh test still sends it to the failure path,
    // and loadFailureText receives the null map.
    const int result = fresh ? fresh->load(name.c_str(), 1, 0.0f) : 0;
    if (!fresh || result != 0) {
        platform_.errorBox(loadFailureText(fresh, result), kMessageCaption,
                           loadFailureLine(name, fresh));
        if (fresh) {
            fresh->clear();
            QUtils::deleteDefaultIrradianceMap(fresh);
        }
        return;
    }
    // Only after a whole successful load is the old map cleared, deleted and replaced. The swap is
    // enough for the painter, which receives session_.map on each paint.
    session_.map->clear();
    QUtils::deleteDefaultIrradianceMap(session_.map);
    session_.map = fresh;
    session_.setFileName(name);
    showTitle();
    platform_.invalidate();
}

void ViewerController::commandSave() {
    if (!ready_ || !session_.map)
        return;
    std::string name = session_.fileName;
    if (!platform_.saveFileDialog(dialogRequest(kChooseSaveTitle, false), name))
        return;
    name = ViewerSession::clippedFileName(name);
    // A failed save keeps the old file name and title. Only a success makes the saved name the
    // current one.
    if (session_.map->save(name.c_str()) != 0) {
        platform_.errorBox(kSaveErrorText, kMessageCaption, saveFailureLine(name, session_.map));
        return;
    }
    session_.setFileName(name);
    showTitle();
}

void ViewerController::commandMerge() {
    if (!ready_ || !session_.map)
        return;
    std::string name = session_.fileName;
    if (!platform_.openFileDialog(dialogRequest(kChooseImportTitle, true), name))
        return;
    name = ViewerSession::clippedFileName(name);
    IrradianceMap* other = QUtils::newDefaultIrradianceMap();
    // As in Open, a null map skips the load and is reported as a load failure.
    const int result = other ? other->load(name.c_str(), 1, 0.0f) : 0;
    if (other && result == 0) {
        // The loaded samples change hands rather than being copied: the merge itself needs no
        // memory that the load did not already take.
        QUtils::mergeAndClear(session_.map, other, nullptr);
        QUtils::deleteDefaultIrradianceMap(other);
        // The title takes the merged file's name, although the map now holds the samples of both
        // files.
        session_.setFileName(name);
        showTitle();
        try {
            // The build runs after the title has changed, so a failed build still shows the new
            // name.
            session_.map->build(kIrradianceBuildAll);
        } catch (const std::bad_alloc& failure) {
            // The merged samples stay on show without their tree.
            platform_.errorBox(kOutOfMemoryText, kMessageCaption,
                               buildFailureLine(name, failure.what()));
        }
    } else {
        platform_.errorBox(loadFailureText(other, result), kMessageCaption,
                           loadFailureLine(name, other));
        if (other) {
            other->clear();
            QUtils::deleteDefaultIrradianceMap(other);
        }
    }
    // The view is invalidated on success and on failure alike.
    platform_.invalidate();
}

void ViewerController::commandProperties() {
    if (!ready_)
        return;
    // The result of enumerate, called with zero and null, is shown as the sample count. With no
    // map, the count is 0.
    int count = session_.map ? session_.map->enumerate(0, nullptr) : 0;
    char text[128];
    // The sample size in bytes comes from the type and is cast to int to match the second %i.
    std::snprintf(text, sizeof text, kPropertiesFormat, count,
                  static_cast<int>(sizeof(IrradianceSample)));
    platform_.messageBox(text, kPropertiesCaption);
}

} // namespace lumascope
