#pragma once
// Creation of fur: the user selects one geometric object and presses the fur button; the fur
// object is made at once as a child of that object's node, with the object as its source, and
// this command mode stays active while the new object's rollouts are open. The mode refers to
// the source node, so deleting the source ends the creation.
#include "standins/host/CommandMode.h"
#include "standins/host/Reference.h"

class INode;
class Interface;
class QuonFur;

class CreateFurMode;

// The mode's reference to the source node (a reference maker of its own, since a command mode
// and a reference maker answer different super classes).
class CreateFurSourceRef : public ReferenceMaker {
public:
    explicit CreateFurSourceRef(CreateFurMode& mode) : mode_(mode) {}
    ~CreateFurSourceRef() override { DeleteAllRefsFromMe(); }

    INode* node() const { return node_; }

    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    // A deleted source node stops the creation.
    RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;

private:
    CreateFurMode& mode_;
    INode* node_ = nullptr;
};

// The mouse procedure of the mode: fur takes no mouse input.
class CreateFurProc : public MouseCallBack {
public:
    int proc(HWND, int, int, int, IPoint2) override { return 0; }
};

class CreateFurMode : public CommandMode {
public:
    static constexpr int kID = int(0xC78A3ABD);

    // Whether fur can be made from the host's selection: exactly one node, whose object at the
    // current time is a geometric object.
    static BOOL canCreate(Interface* ip);
    // Makes the fur on the first selected node; 1, or 0 (with nothing left behind) when the
    // object cannot be made.
    int beginCreate(Interface* ip);
    // Closes the new object's rollouts and leaves the mode; 1.
    int endCreate(Interface* ip);

    INode* sourceNode() const { return source_.node(); }
    Interface* creatingInterface() const { return ip_; }
    INode* furNode() const { return furNode_; }
    QuonFur* furObject() const { return fur_; }

    // CommandMode.
    int Class() override { return CREATE_COMMAND; }
    int ID() override { return kID; }
    MouseCallBack* MouseProc(int* numPoints) override;
    ChangeForegroundCallback* ChangeFGProc() override { return CHANGE_FG_SELECTED; }
    BOOL ChangeFG(CommandMode*) override { return TRUE; }
    int SuperClassID() override { return 0; }
    void EnterMode() override {}
    void ExitMode() override {}

private:
    CreateFurProc proc_;
    CreateFurSourceRef source_{*this};
    Interface* ip_ = nullptr;
    INode* furNode_ = nullptr;
    QuonFur* fur_ = nullptr;
};

CreateFurMode& theCreateFurMode();
