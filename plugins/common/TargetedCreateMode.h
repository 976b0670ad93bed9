#pragma once
// Creating an object in the viewports with the mouse: a press places the object's node and,
// for a targeted object, a target node at the same point, named after it with ".Target"; the
// drag moves the target and the release finishes the creation as one undo entry. A click that
// barely moves creates nothing. Between creations a fresh object waits with its rollouts open,
// so its parameters can be set before it is placed. The undo hold is the mode's only when it
// opened it; a hold another opened is left to its owner.
//
// The camera's and the sun's creation modes derive from this one; each says how its object is
// made, whether it wants a target, and what placing and finishing it add.
#include "standins/host/CommandMode.h"
#include "standins/host/WinTypes.h"

class INode;
class Object;

// The command-mode id of the plug-ins' creation modes.
inline constexpr int kTargetedCreateModeId = 0x1C780;

class TargetedCreateMode : public CommandMode, public MouseCallBack {
public:
    // How a kind of object is created.
    struct Style {
        DWORD hideCategory;   // the hide-by-category flag that a creation clears
        int wireColourId;     // the interface colour of the new node's wire
        const char* undoText; // the undo entry of a finished creation
    };

    static constexpr int kModeId = kTargetedCreateModeId;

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

    // The waiting or just placed object, its node and its target node (none before a press).
    Object* object() const { return object_; }
    INode* objectNode() const { return node_; }
    INode* targetNode() const { return targetNode_; }
    // Whether the object now waiting gets a target.
    bool targeted() const { return targeted_; }

    // An object is being destroyed: the mode lets go of it (and of its nodes) when it is the
    // one the mode holds.
    void forget(Object* o);

protected:
    explicit TargetedCreateMode(Style style) : style_(style) {}

    // A fresh object to wait for the next press; none when it cannot be made.
    virtual Object* createObject() = 0;
    // The object now waiting, before its rollouts open; none when the mode ends.
    virtual void waiting(Object*) {}
    // Whether the waiting object gets a target.
    virtual bool wantsTarget(Object*) { return true; }
    // The press placed the nodes (target none for an object without one): selects the node.
    virtual void placed(INode* node, INode* target);
    // The drag ended a targeted creation, just before its undo entry is accepted.
    virtual void finishing() {}

private:
    void startFreshObject();
    void closeRollouts();
    void abort();
    void resetNodes();
    void beginOwnHold();
    void acceptOwnHold();
    void cancelOwnHold();
    // Moves the target to the snapped pointer and aims the node at it, unrecorded.
    void dragTarget(ViewExp* vpt, IPoint2 m);
    int press(HWND hwnd, ViewExp* vpt, IPoint2 m, int flags);
    void release(ViewExp* vpt, IPoint2 m);

    Style style_;
    IPoint2 first_;
    Object* object_ = nullptr;
    INode* node_ = nullptr;
    INode* targetNode_ = nullptr;
    bool targeted_ = false;
    // This mode began the open undo hold (none was open at the press): only then does it
    // accept or cancel it.
    bool beganHold_ = false;
};
