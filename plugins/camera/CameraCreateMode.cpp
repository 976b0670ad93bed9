/*
 * Supplies the camera creation mode's hooks. The object to create comes from the camera class
 * descriptor, a waiting camera is handed to the dialog procedure, and a target is wanted only for
 * a targeted camera. The mode is a function-local static, made on first call.
 */
#include "plugins/camera/CameraCreateMode.h"

#include "plugins/camera/CameraClassDesc.h"
#include "plugins/camera/CameraDlgProc.h"
#include "plugins/camera/QuonCameraObject.h"
#include "standins/host/CreationAids.h"

namespace {

constexpr int kWireColourId = 30;

QuonCamera* asCamera(Object* o) {
    return static_cast<QuonCamera*>(o);
}

} // namespace

QuonCameraCreateMode& theQuonCameraCreateMode() {
    static QuonCameraCreateMode mode;
    return mode;
}

QuonCameraCreateMode::QuonCameraCreateMode()
    : TargetedCreateMode({HIDE_CAMERAS, kWireColourId, kCreateCameraUndoText}) {}

QuonCamera* QuonCameraCreateMode::cameraObject() const {
    return asCamera(object());
}

Object* QuonCameraCreateMode::createObject() {
    // The descriptor's new object is cast down to QuonCamera and then returned as an Object.
    return static_cast<QuonCamera*>(static_cast<ReferenceMaker*>(GetCameraDesc()->Create(FALSE)));
}

void QuonCameraCreateMode::waiting(Object* o) {
    theQuonCameraDlgProc.setObjectBeingCreated(asCamera(o));
}

bool QuonCameraCreateMode::wantsTarget(Object* o) {
    return asCamera(o)->Type() == TARGETED_CAMERA;
}
