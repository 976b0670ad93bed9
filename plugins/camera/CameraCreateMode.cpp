#include "plugins/camera/CameraCreateMode.h"

#include "platform/host/CreationAids.h"
#include "platform/host/Hold.h"
#include "platform/host/INode.h"
#include "platform/host/Interface.h"
#include "platform/host/MacroRecorder.h"
#include "platform/host/NodeTarget.h"
#include "platform/host/ViewExp.h"
#include "platform/host/ViewportSnap.h"
#include "plugins/camera/CameraClassDesc.h"
#include "plugins/camera/CameraDlgProc.h"
#include "plugins/camera/QuonCameraObject.h"
#include "plugins/common/CreateModeSupport.h"

namespace {

constexpr int kMaxPoints = 1000;
constexpr int kMinDragPixels = 2;
constexpr int kWireColourId = 30;
constexpr int kCreateCursor = 6;

} // namespace

QuonCameraCreateMode& theQuonCameraCreateMode() {
    static QuonCameraCreateMode mode;
    return mode;
}

MouseCallBack* QuonCameraCreateMode::MouseProc(int* numPoints) {
    if (numPoints)
        *numPoints = kMaxPoints;
    return this;
}

void QuonCameraCreateMode::resetNodes() {
    cameraNode_ = nullptr;
    targetObject_ = nullptr;
    targetNode_ = nullptr;
}

void QuonCameraCreateMode::forget(QuonCamera* c) {
    if (!c || c != camera_)
        return;
    camera_ = nullptr;
    resetNodes();
}

void QuonCameraCreateMode::startFreshObject() {
    ClassDesc* cd = GetCameraDesc();
    camera_ = static_cast<QuonCamera*>(static_cast<ReferenceMaker*>(cd->Create(FALSE)));
    theQuonCameraDlgProc.setObjectBeingCreated(camera_);
    targeted_ = camera_ && camera_->Type() == TARGETED_CAMERA;
    if (camera_)
        camera_->BeginEditParams(GetCOREInterface(), BEGIN_EDIT_CREATE, nullptr);
    attached_ = 1;
    resetNodes();
}

void QuonCameraCreateMode::closeRollouts() {
    if (camera_)
        camera_->EndEditParams(GetCOREInterface(), END_EDIT_REMOVEUI, nullptr);
}

void QuonCameraCreateMode::EnterMode() {
    startFreshObject();
}

void QuonCameraCreateMode::ExitMode() {
    closeRollouts();
    // A waiting object that no node shows belongs to nobody else.
    if (camera_ && camera_->NumDependents() == 0)
        camera_->DeleteThis();
    camera_ = nullptr;
    theQuonCameraDlgProc.setObjectBeingCreated(nullptr);
    resetNodes();
}

void QuonCameraCreateMode::beginOwnHold() {
    if (!theHold.Holding()) {
        theHold.Begin();
        beganHold_ = true;
    }
}

void QuonCameraCreateMode::acceptOwnHold() {
    if (beganHold_)
        theHold.Accept(kCreateCameraUndoText);
    beganHold_ = false;
}

void QuonCameraCreateMode::cancelOwnHold() {
    if (beganHold_)
        theHold.Cancel();
    beganHold_ = false;
}

void QuonCameraCreateMode::abort() {
    Interface* ip = GetCOREInterface();
    attached_ = 1;
    closeRollouts();
    QuonCamera* dropped = camera_;
    GetMacroRecorder()->CancelConstruction();
    const bool placed = cameraNode_ != nullptr;
    cancelOwnHold();
    // Without a node the waiting object was never placed: it goes with the abort.
    if (!placed && dropped && dropped->NumDependents() == 0)
        dropped->DeleteThis();
    camera_ = nullptr;
    resetNodes();
    ip->RedrawViews(ip->GetTime());
    startFreshObject();
}

int QuonCameraCreateMode::proc(HWND hwnd, int msg, int point, int flags, IPoint2 m) {
    Interface* ip = GetCOREInterface();
    ViewExp* vpt = ip->GetActiveViewport();
    int answer = 0;
    switch (msg) {
    case MOUSE_ABORT:
        abort();
        break;
    case MOUSE_POINT:
        if (point == 0) {
            first_ = m;
            CommitImplicitGrid(vpt, m, flags);
            if (SetActiveViewport(hwnd) || IsCPEdgeOnInView())
                break;
            SetHideByCategoryFlags(GetHideByCategoryFlags() & ~HIDE_CAMERAS);
            if (cameraNode_ || !camera_) {
                if (cameraNode_) {
                    closeRollouts();
                    GetMacroRecorder()->EmitConstruction();
                }
                startFreshObject();
            }
            if (!camera_)
                break;
            beginOwnHold();
            mat_.IdentityMatrix();
            cameraNode_ = ip->CreateObjectNode(camera_);
            attached_ = 0;
            targetObject_ = nullptr;
            targetNode_ = nullptr;
            if (targeted_) {
                targetObject_ = new TargetObject;
                targetNode_ = ip->CreateObjectNode(targetObject_);
                targetNode_->SetName((std::string(cameraNode_->GetName()) + ".Target").c_str());
            }
            theHold.Put(new createmode::DeleteNodesRestore(cameraNode_, targetNode_));
            mat_.SetTrans(SnapPoint(vpt, m));
            cameraNode_->SetNodeTM(0, mat_);
            if (targetNode_) {
                targetNode_->SetNodeTM(0, mat_);
                SetNodeTarget(cameraNode_, targetNode_);
            }
            ip->SelectNode(cameraNode_);
            createmode::setWireColourFromUI(cameraNode_, kWireColourId);
            if (targeted_) {
                answer = 1;
            } else {
                acceptOwnHold();
            }
        } else if (point == 1) {
            if (createmode::movedLessThan(first_, m, kMinDragPixels)) {
                abort();
                break;
            }
            if (!cameraNode_ || !targetNode_)
                break;
            mat_.SetTrans(SnapPoint(vpt, m));
            GetMacroRecorder()->Disable();
            targetNode_->SetNodeTM(0, mat_);
            SetNodeTarget(cameraNode_, targetNode_);
            GetMacroRecorder()->Enable();
            ip->SelectNode(cameraNode_);
            acceptOwnHold();
        }
        break;
    case MOUSE_MOVE:
        mat_.SetTrans(SnapPoint(vpt, m));
        if (targetNode_) {
            GetMacroRecorder()->Disable();
            targetNode_->SetNodeTM(0, mat_);
            SetNodeTarget(cameraNode_, targetNode_);
            GetMacroRecorder()->Enable();
        }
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
    if (answer == 0)
        ReleaseImplicitGrid(vpt);
    ip->ReleaseViewport(vpt);
    return answer;
}
