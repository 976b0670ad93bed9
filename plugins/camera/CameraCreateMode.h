#pragma once
// Creating the camera in the viewports with the mouse: a press places the camera and, for a
// targeted camera, dragging places the target it looks at. Between creations a fresh camera
// object waits with its rollouts open, so its parameters can be set before it is placed; its
// `targeted` switch is disabled meanwhile, so the kind chosen at the start applies. One static
// instance a library, pushed as the host's command mode by the class descriptor.
#include "platform/host/CommandMode.h"
#include "platform/host/Object.h"

class INode;
class QuonCamera;

class QuonCameraCreateMode : public CommandMode, public MouseCallBack {
public:
    static constexpr int kModeId = 116608;

    int Class() override { return CREATE_COMMAND; }
    int ID() override { return kModeId; }
    MouseCallBack* MouseProc(int* numPoints) override;
    ChangeForegroundCallback* ChangeFGProc() override { return CHANGE_FG_SELECTED; }
    BOOL ChangeFG(CommandMode* oldMode) override {
        return !oldMode || oldMode->ChangeFGProc() != CHANGE_FG_SELECTED;
    }
    void EnterMode() override;
    void ExitMode() override;

    // The mouse procedure.
    int proc(HWND hwnd, int msg, int point, int flags, IPoint2 m) override;

    QuonCamera* cameraObject() const { return camera_; }
    // A camera object is being destroyed: the mode lets go of it (and of its nodes) when it
    // is the one the mode holds.
    void forget(QuonCamera* c);
    INode* cameraNode() const { return cameraNode_; }
    INode* targetNode() const { return targetNode_; }
    int targeted() const { return targeted_; }

private:
    void startFreshObject();
    void closeRollouts();
    void abort();
    void resetNodes();
    void beginOwnHold();
    void acceptOwnHold();
    void cancelOwnHold();

    IPoint2 first_;
    Matrix3 mat_;
    INode* cameraNode_ = nullptr;
    Object* targetObject_ = nullptr;
    INode* targetNode_ = nullptr;
    QuonCamera* camera_ = nullptr;
    int attached_ = 0;
    int targeted_ = 0;
    // This mode began the open undo hold (none was open at the press): only then does it
    // accept or cancel it; another's hold is left to its owner.
    bool beganHold_ = false;
};

QuonCameraCreateMode& theQuonCameraCreateMode();

inline constexpr const char* kCreateCameraUndoText = "Create QuonPhysicalCamera";
