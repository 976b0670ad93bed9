#pragma once
// Creating the sun in the viewports with the mouse: a press places the sun and its target at
// the same point, dragging moves the target, and the release finishes the creation as one undo
// entry, offering to put a sky into the environment slot. A click without dragging creates
// nothing. Between creations a fresh sun waits with its rollout open.
#include "platform/host/CommandMode.h"

class INode;
class QuonSun;

inline constexpr const char* kCreateSunUndoText = "Create QuonSun";

class QuonSunCreateMode : public CommandMode, public MouseCallBack {
public:
    static constexpr int kModeId = 0x1C780;

    int Class() override { return CREATE_COMMAND; }
    int ID() override { return kModeId; }
    MouseCallBack* MouseProc(int* numPoints) override;
    ChangeForegroundCallback* ChangeFGProc() override { return CHANGE_FG_SELECTED; }
    BOOL ChangeFG(CommandMode* oldMode) override {
        return !oldMode || oldMode->ChangeFGProc() != CHANGE_FG_SELECTED;
    }
    void EnterMode() override;
    void ExitMode() override;

    int proc(HWND hwnd, int msg, int point, int flags, IPoint2 m) override;

    QuonSun* sunObject() const { return sun_; }
    INode* sunNode() const { return sunNode_; }
    INode* targetNode() const { return targetNode_; }

private:
    void startFreshSun();
    void closeRollout();
    void abort();

    IPoint2 first_;
    QuonSun* sun_ = nullptr;
    INode* sunNode_ = nullptr;
    INode* targetNode_ = nullptr;
    bool beganHold_ = false;
};

QuonSunCreateMode& theQuonSunCreateMode();
