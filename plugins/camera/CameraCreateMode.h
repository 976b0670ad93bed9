#pragma once
// Creating the camera in the viewports with the mouse (plugins/common/TargetedCreateMode.h): a
// press places the camera and, for a targeted camera, dragging places the target it looks at.
// The waiting camera's `targeted` switch is disabled, so the kind chosen at the start applies.
// One static instance a library, pushed as the host's command mode by the class descriptor.
#include "plugins/common/TargetedCreateMode.h"

class QuonCamera;

class QuonCameraCreateMode final : public TargetedCreateMode {
public:
    QuonCameraCreateMode();

    QuonCamera* cameraObject() const;
    INode* cameraNode() const { return objectNode(); }

private:
    Object* createObject() override;
    void waiting(Object* o) override;
    bool wantsTarget(Object* o) override;
};

QuonCameraCreateMode& theQuonCameraCreateMode();

inline constexpr const char* kCreateCameraUndoText = "Create QuonPhysicalCamera";
