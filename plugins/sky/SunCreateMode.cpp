#include "plugins/sky/SunCreateMode.h"

#include <string>

#include "platform/host/CreationAids.h"
#include "platform/host/Hold.h"
#include "platform/host/INode.h"
#include "platform/host/Interface.h"
#include "platform/host/MacroRecorder.h"
#include "platform/host/MessageBox.h"
#include "platform/host/NodeTarget.h"
#include "platform/host/ViewExp.h"
#include "platform/host/ViewportSnap.h"
#include "plugins/common/CreateModeSupport.h"
#include "plugins/sky/QuonSky.h"
#include "plugins/sky/QuonSun.h"
#include "plugins/sky/SkyClassDescs.h"

namespace {

constexpr int kMaxPoints = 1000;
constexpr int kMinDragPixels = 2;
constexpr int kCreateCursor = 6;
constexpr DWORD kHideLightsBit = 4;

} // namespace

QuonSunCreateMode& theQuonSunCreateMode() {
    static QuonSunCreateMode mode;
    return mode;
}

MouseCallBack* QuonSunCreateMode::MouseProc(int* numPoints) {
    if (numPoints)
        *numPoints = kMaxPoints;
    return this;
}

void QuonSunCreateMode::startFreshSun() {
    sun_ = static_cast<QuonSun*>(static_cast<ReferenceMaker*>(GetQuonSunDesc()->Create(FALSE)));
    if (sun_)
        sun_->BeginEditParams(GetCOREInterface(), BEGIN_EDIT_CREATE, nullptr);
    sunNode_ = nullptr;
    targetNode_ = nullptr;
}

void QuonSunCreateMode::closeRollout() {
    if (sun_)
        sun_->EndEditParams(GetCOREInterface(), END_EDIT_REMOVEUI, nullptr);
}

void QuonSunCreateMode::EnterMode() {
    startFreshSun();
}

void QuonSunCreateMode::ExitMode() {
    closeRollout();
    // A waiting sun that no node shows belongs to nobody else.
    if (sun_ && sun_->NumDependents() == 0)
        sun_->DeleteThis();
    sun_ = nullptr;
    sunNode_ = nullptr;
    targetNode_ = nullptr;
}

void QuonSunCreateMode::abort() {
    Interface* ip = GetCOREInterface();
    closeRollout();
    GetMacroRecorder()->CancelConstruction();
    const bool placed = sunNode_ != nullptr;
    QuonSun* dropped = sun_;
    if (beganHold_)
        theHold.Cancel();
    beganHold_ = false;
    if (!placed && dropped && dropped->NumDependents() == 0)
        dropped->DeleteThis();
    sun_ = nullptr;
    sunNode_ = nullptr;
    targetNode_ = nullptr;
    ip->RedrawViews(ip->GetTime());
    startFreshSun();
}

int QuonSunCreateMode::proc(HWND hwnd, int msg, int point, int flags, IPoint2 m) {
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
            SetHideByCategoryFlags(GetHideByCategoryFlags() & ~kHideLightsBit);
            if (sunNode_ || !sun_) {
                if (sunNode_) {
                    closeRollout();
                    GetMacroRecorder()->EmitConstruction();
                }
                startFreshSun();
            }
            if (!sun_)
                break;
            if (!theHold.Holding()) {
                theHold.Begin();
                beganHold_ = true;
            }
            sunNode_ = ip->CreateObjectNode(sun_);
            ip->SelectNode(sunNode_);
            targetNode_ = ip->CreateObjectNode(new TargetObject);
            targetNode_->SetName((std::string(sunNode_->GetName()) + ".Target").c_str());
            theHold.Put(new createmode::DeleteNodesRestore(sunNode_, targetNode_));
            Matrix3 mat;
            mat.SetTrans(SnapPoint(vpt, m));
            sunNode_->SetNodeTM(0, mat);
            targetNode_->SetNodeTM(0, mat);
            SetNodeTarget(sunNode_, targetNode_);
            sun_->SetUseLight(1);
            ip->SelectNode(targetNode_, 0);
            createmode::setWireColourFromUI(sunNode_, COLOR_LIGHT_OBJ);
            answer = 1;
        } else if (point == 1) {
            if (createmode::movedLessThan(first_, m, kMinDragPixels)) {
                abort();
                break;
            }
            if (!sunNode_ || !targetNode_)
                break;
            Matrix3 mat;
            mat.SetTrans(SnapPoint(vpt, m));
            GetMacroRecorder()->Disable();
            targetNode_->SetNodeTM(0, mat);
            SetNodeTarget(sunNode_, targetNode_);
            GetMacroRecorder()->Enable();
            ip->SelectNode(sunNode_);
            ip->RedrawViews(ip->GetTime());
            if (MessageBox(ip->GetMainWindow(),
                           "Would you like to automatically add a QuonSky environment map?",
                           "Quon Sun", MB_YESNO) == IDYES)
                addSkyToEnvironment();
            if (beganHold_)
                theHold.Accept(kCreateSunUndoText);
            beganHold_ = false;
        }
        break;
    case MOUSE_MOVE:
        if (targetNode_) {
            Matrix3 mat;
            mat.SetTrans(SnapPoint(vpt, m));
            GetMacroRecorder()->Disable();
            targetNode_->SetNodeTM(0, mat);
            SetNodeTarget(sunNode_, targetNode_);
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
        ip->PopCommandMode();
        if (beganHold_)
            theHold.Cancel();
        beganHold_ = false;
        break;
    default:
        break;
    }
    if (answer == 0)
        ReleaseImplicitGrid(vpt);
    ip->ReleaseViewport(vpt);
    return answer;
}
