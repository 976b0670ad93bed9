/*
 * Drives interactive creation of an object that may have a target. The mode keeps one waiting
 * object. A press places its node, plus a target node when wanted, inside an undo hold, and a drag
 * then moves the target and a release finishes it. Only a hold the mode opened itself is accepted
 * or cancelled. An abort or a too-short drag cancels that hold, and each such path ends with a
 * fresh waiting object.
 */
#include "plugins/common/TargetedCreateMode.h"

#include <string>

#include "plugins/common/CreateModeSupport.h"
#include "standins/host/CreationAids.h"
#include "standins/host/Hold.h"
#include "standins/host/INode.h"
#include "standins/host/Interface.h"
#include "standins/host/MacroRecorder.h"
#include "standins/host/NodeTarget.h"
#include "standins/host/Object.h"
#include "standins/host/ViewExp.h"
#include "standins/host/ViewportSnap.h"

namespace {

constexpr int kMaxPoints = 1000;
constexpr int kMinDragPixels = 2;
constexpr int kCreateCursor = 6;

} // namespace

MouseCallBack* TargetedCreateMode::MouseProc(int* numPoints) {
    // Up to 1000 points are allowed, and the mode itself answers the mouse.
    if (numPoints)
        *numPoints = kMaxPoints;
    return this;
}

void TargetedCreateMode::resetNodes() {
    node_ = nullptr;
    targetNode_ = nullptr;
}

void TargetedCreateMode::forget(Object* o) {
    // Only the object the mode is waiting with is dropped; a null or different object is ignored.
    if (!o || o != object_)
        return;
    object_ = nullptr;
    resetNodes();
}

void TargetedCreateMode::startFreshObject() {
    object_ = createObject();
    waiting(object_);
    // targeted_ is decided once per object, before its rollouts open, and is false when no object
    // could be made.
    targeted_ = object_ && wantsTarget(object_);
    if (object_)
        object_->BeginEditParams(GetCOREInterface(), BEGIN_EDIT_CREATE, nullptr);
    resetNodes();
}

void TargetedCreateMode::closeRollouts() {
    if (object_)
        object_->EndEditParams(GetCOREInterface(), END_EDIT_REMOVEUI, nullptr);
}

void TargetedCreateMode::EnterMode() {
    startFreshObject();
}

void TargetedCreateMode::ExitMode() {
    closeRollouts();
    // A waiting object that no node shows belongs to nobody else.
    if (object_ && object_->NumDependents() == 0)
        object_->DeleteThis();
    object_ = nullptr;
    waiting(nullptr);
    resetNodes();
}

void TargetedCreateMode::beginOwnHold() {
    // An already open hold belongs to someone else and is left alone; beganHold_ records whether
    // the mode opened it.
    if (!theHold.Holding()) {
        theHold.Begin();
        beganHold_ = true;
    }
}

void TargetedCreateMode::acceptOwnHold() {
    if (beganHold_)
        theHold.Accept(style_.undoText);
    // The flag is cleared in every case, so the next press starts clean.
    beganHold_ = false;
}

void TargetedCreateMode::cancelOwnHold() {
    if (beganHold_)
        theHold.Cancel();
    beganHold_ = false;
}

void TargetedCreateMode::abort() {
    Interface* ip = GetCOREInterface();
    closeRollouts();
    Object* dropped = object_;
    GetMacroRecorder()->CancelConstruction();
    // Whether a node was made is read before the hold is cancelled. An object that got a node is
    // left to the restore record that press put.
    const bool placed = node_ != nullptr;
    cancelOwnHold();
    // Without a node the waiting object was never placed: it goes with the abort.
    if (!placed && dropped && dropped->NumDependents() == 0)
        dropped->DeleteThis();
    object_ = nullptr;
    resetNodes();
    ip->RedrawViews(ip->GetTime());
    startFreshObject();
}

void TargetedCreateMode::placed(INode* node, INode*) {
    GetCOREInterface()->SelectNode(node);
}

void TargetedCreateMode::dragTarget(ViewExp* vpt, IPoint2 m) {
    Matrix3 mat;
    mat.SetTrans(SnapPoint(vpt, m));
    // Macro recording is off while the target follows the snapped pointer and is re-aimed, and is
    // switched back on afterwards.
    GetMacroRecorder()->Disable();
    targetNode_->SetNodeTM(0, mat);
    SetNodeTarget(node_, targetNode_);
    GetMacroRecorder()->Enable();
}

int TargetedCreateMode::press(HWND hwnd, ViewExp* vpt, IPoint2 m, int flags) {
    Interface* ip = GetCOREInterface();
    first_ = m;
    CommitImplicitGrid(vpt, m, flags);
    // Switching viewports or an edge-on construction plane ends the press without creating
    // anything.
    if (SetActiveViewport(hwnd) || IsCPEdgeOnInView())
        return 0;
    SetHideByCategoryFlags(GetHideByCategoryFlags() & ~style_.hideCategory);
    // After a finished placement, the previous object is committed (rollouts closed, construction
    // emitted) and a new one is begun.
    if (node_ || !object_) {
        if (node_) {
            closeRollouts();
            GetMacroRecorder()->EmitConstruction();
        }
        startFreshObject();
    }
    if (!object_)
        return 0;
    beginOwnHold();
    node_ = ip->CreateObjectNode(object_);
    if (targeted_) {
        targetNode_ = ip->CreateObjectNode(new TargetObject);
        // The target is named after the object's node: "Sun01" gives "Sun01.Target".
        targetNode_->SetName((std::string(node_->GetName()) + ".Target").c_str());
    }
    theHold.Put(new createmode::DeleteNodesRestore(node_, targetNode_));
    Matrix3 mat;
    mat.SetTrans(SnapPoint(vpt, m));
    node_->SetNodeTM(0, mat);
    if (targetNode_) {
        targetNode_->SetNodeTM(0, mat);
        SetNodeTarget(node_, targetNode_);
    }
    placed(node_, targetNode_);
    createmode::setWireColourFromUI(node_, style_.wireColourId);
    // Returning 1 keeps the mouse sequence going for the target drag. An untargeted object is
    // finished and accepted on this single click.
    if (targeted_)
        return 1;
    acceptOwnHold();
    return 0;
}

void TargetedCreateMode::release(ViewExp* vpt, IPoint2 m) {
    // A release within 2 pixels of the press counts as a click, not a drag, and aborts the
    // placement.
    if (createmode::movedLessThan(first_, m, kMinDragPixels)) {
        abort();
        return;
    }
    // Untargeted placements were already accepted at the press.
    if (!node_ || !targetNode_)
        return;
    dragTarget(vpt, m);
    GetCOREInterface()->SelectNode(node_);
    finishing();
    acceptOwnHold();
}

int TargetedCreateMode::proc(HWND hwnd, int msg, int point, int flags, IPoint2 m) {
    Interface* ip = GetCOREInterface();
    ViewExp* vpt = ip->GetActiveViewport();
    int answer = 0;
    switch (msg) {
    case MOUSE_ABORT:
        abort();
        break;
    case MOUSE_POINT:
        // Point 0 is the press and point 1 the release; later points are ignored.
        if (point == 0)
            answer = press(hwnd, vpt, m, flags);
        else if (point == 1)
            release(vpt, m);
        break;
    case MOUSE_MOVE:
        if (targetNode_)
            dragTarget(vpt, m);
        ip->RedrawViews(ip->GetTime());
        answer = 1;
        break;
    case MOUSE_FREEMOVE:
        createmode::followFreePointer(vpt, m, kCreateCursor);
        answer = 1;
        break;
    case MOUSE_PROPCLICK:
        // A right click in the middle of a drag drops what the drag made, as an abort does.
        ip->PopCommandMode();
        cancelOwnHold();
        break;
    default:
        break;
    }
    // The implicit grid is released only when no more input is asked for, while the viewport is
    // released on every message.
    if (answer == 0)
        ReleaseImplicitGrid(vpt);
    ip->ReleaseViewport(vpt);
    return answer;
}
