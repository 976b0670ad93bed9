/*
 * Implements the physical camera object: its parameter block and rollouts, saving and loading, the
 * host's camera queries, and the CameraSource interface that evalCameraSample reads. Parameter
 * edits arrive in referenceChanged, which refreshes the rollouts and keeps targets, enabled
 * controls and the white-balance preset in step. The field of view comes from evaluating a record
 * into current_ and measuring it with lensFieldOfView. While not rendering, the state transform
 * shears the viewport camera by the lens shift. Global dialog and creation objects each point at
 * one camera, so the destructor detaches the camera from them.
 */
#include "plugins/camera/QuonCameraObject.h"

#include <cmath>

#include "plugins/camera/CameraClassDesc.h"
#include "plugins/camera/CameraCreateMode.h"
#include "plugins/camera/CameraDlgProc.h"
#include "plugins/camera/CameraIcon.h"
#include "plugins/camera/CameraParamBlock.h"
#include "plugins/camera/CameraResources.h"
#include "plugins/camera/CameraSampling.h"
#include "plugins/camera/LensModel.h"
#include "plugins/common/ChunkIO.h"
#include "standins/host/FakeWindow.h"
#include "standins/host/INode.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/IParamMap2.h"
#include "standins/host/Interface.h"
#include "standins/host/MacroRecorder.h"
#include "standins/host/NodeTarget.h"
#include "standins/host/Notification.h"
#include "standins/host/ProductionRenderer.h"
#include "standins/host/ToneOperator.h"
#include "standins/host/Units.h"
#include "standins/qrender/QuonRenderer.h"

using QUtils::CameraColor;
using QUtils::CameraTimeSample;
using QUtils::kQuonCameraInterfaceId;
using QUtils::Vector3;

namespace {

// Every part of an object, as the units change and the start and end of a render tell the
// camera's dependents.
constexpr PartID kAllParts = 0x800037FF;

// Runs f with the host's animation mode off and, when the macro recorder is on, the recorder
// off; both are restored afterwards.
template <class F> void withAnimationOff(F f) {
    Interface* ip = GetCOREInterface();
    MacroRecorder* recorder = GetMacroRecorder();
    const BOOL animating = ip->IsAnimating();
    const bool recording = recorder->Enabled() != 0;
    // Key mode and animate mode are both turned off, so a value written by f creates no key. The
    // saved animate state is restored afterwards rather than forced on.
    ip->SuspendSetKeyMode();
    ip->SetAnimateMode(FALSE);
    // The recorder is only disabled if it was on, so a recorder that was off stays off.
    if (recording)
        recorder->Disable();
    f();
    if (recording)
        recorder->Enable();
    ip->SetAnimateMode(animating);
    ip->ResumeSetKeyMode();
}

} // namespace

QuonCamera::QuonCamera() {
    cameraIconMesh();
    // The notification keeps this pointer, so the destructor must unregister it before the camera
    // goes away.
    RegisterNotification(&QuonCamera::unitsChanged, this, NOTIFY_UNITS_CHANGE);
}

QuonCamera::~QuonCamera() {
    UnRegisterNotification(&QuonCamera::unitsChanged, this, NOTIFY_UNITS_CHANGE);
    // The dialog procedure must not keep a camera that is gone.
    if (theQuonCameraDlgProc.camera() == this)
        theQuonCameraDlgProc.SetThing(nullptr);
    if (theQuonCameraDlgProc.objectBeingCreated() == this)
        theQuonCameraDlgProc.setObjectBeingCreated(nullptr);
    if (theCameraCreateCallback.camera() == this)
        theCameraCreateCallback.setCamera(nullptr);
    // The creation mode is told as well, so no pointer to this camera remains there.
    theQuonCameraCreateMode().forget(this);
}

void QuonCamera::unitsChanged(void* param, int) {
    // The static callback gets the camera through param, as registered in the constructor. Every
    // part is marked changed because all lengths in scene units depend on the master scale.
    auto* self = static_cast<QuonCamera*>(param);
    self->NotifyDependents(FOREVER, kAllParts, REFMSG_CHANGE);
    Interface* ip = GetCOREInterface();
    ip->RedrawViews(ip->GetTime());
}

Class_ID QuonCamera::ClassID() {
    return Class_ID(plugintables::kCameraClass.classIDA, plugintables::kCameraClass.classIDB);
}

void QuonCamera::BeginEditParams(IObjParam* ip, ULONG flags, Animatable*) {
    theQuonCameraDlgProc.SetThing(this);
    // An existing first rollout means the maps are already open; they are created once per editing
    // session.
    if (!pblock_ || rollout(0))
        return;
    HINSTANCE h = GetCameraDesc()->HInstance();
    // One map per rollout, with MapID(i) matching what rollout(i) looks up.
    for (int i = 0; i < camera::kNumRollouts; ++i) {
        const camera::CameraRollout r = camera::cameraRollout(i);
        CreateCPParamMap2(MapID(i), pblock_, ip, h, r.dialog, camera::cameraString(r.title), flags,
                          r.proc, nullptr, 0);
    }
}

void QuonCamera::EndEditParams(IObjParam*, ULONG, Animatable*) {
    for (int i = 0; i < camera::kNumRollouts; ++i)
        if (IParamMap2* m = rollout(i))
            DestroyCPParamMap2(m);
    theQuonCameraDlgProc.SetThing(nullptr);
}

IParamMap2* QuonCamera::rollout(int i) const {
    return pblock_ && i >= 0 && i < camera::kNumRollouts ? pblock_->GetMap(MapID(i)) : nullptr;
}

void* QuonCamera::GetInterface(ULONG id) {
    // The render-side interface is the member render_, so it lives as long as the camera;
    // ReleaseInterface therefore has nothing to release for this id.
    if (id == kQuonCameraInterfaceId)
        return static_cast<QUtils::QuonCamera*>(&render_);
    return GenCamera::GetInterface(id);
}

void QuonCamera::ReleaseInterface(ULONG id, void* i) {
    if (id == kQuonCameraInterfaceId)
        return;
    GenCamera::ReleaseInterface(id, i);
}

TSTR QuonCamera::SubAnimName(int i) {
    return i == 0 ? TSTR("QuonPhysicalCamera Parameters") : TSTR("<?}");
}

IOResult QuonCamera::Save(ISave* isave) {
    return saveInt32Chunk(isave, kCameraLegacyChunk, legacy_);
}

IOResult QuonCamera::Load(ILoad* iload) {
    // Reset before reading, so a file without the legacy chunk loads as 0, which PostLoad treats
    // as needing conversion; other chunks are skipped.
    legacy_ = 0;
    iload->RegisterPostLoadCallback(&postLoad_);
    return readChunks(iload, [&](USHORT id) {
        return id == kCameraLegacyChunk ? readInt32(iload, legacy_) : IO_OK;
    });
}

void QuonCamera::PostLoad::proc(ILoad*) {
    // When legacy is 0, the three parameters get fixed values at time 0. Setting legacy_ to 1
    // afterwards means saving writes 1, and the next load leaves these parameters alone.
    if (camera_.legacy_ == 0 && camera_.pblock_) {
        camera_.pblock_->SetValue(QUtils::kCameraLegacyISO, 0, 1);
        camera_.pblock_->SetValue(QUtils::kCameraWhiteBalancePreset, 0, 0);
        camera_.pblock_->SetValue(QUtils::kCameraSystemLightingUnits, 0, 0);
    }
    camera_.legacy_ = 1;
}

void QuonCamera::referenceChanged(bool fromBlock) {
    if (!fromBlock)
        return;
    // The parameter that changed last decides which rollouts are invalidated and which follow-up
    // runs.
    const ParamID last = pblock_->LastNotifyParamID();
    if (IParamMap2* basic = rollout(0))
        basic->Invalidate(last);
    // A parameter of another rollout is shown (and its switch applied) there.
    if (const ParamDef* d = pblock_->GetDesc()->GetParamDef(last); d && d->ui_map != 0)
        if (IParamMap2* own = rollout(d->ui_map))
            own->Invalidate(last);
    const TimeValue now = GetCOREInterface()->GetTime();
    switch (last) {
    case QUtils::kCameraTargeted:
        updateTargets();
        applyEnabling(now);
        break;
    case QUtils::kCameraVignetting:
    case QUtils::kCameraType:
    case QUtils::kCameraLensShiftAuto:
        applyEnabling(now);
        break;
    case QUtils::kCameraWhiteBalance:
        // A manual white-balance edit resets the preset to 0. presetGuard_ is set while the preset
        // writes the colour, so choosing a preset is not undone by its own write.
        if (!presetGuard_)
            pblock_->SetValue(QUtils::kCameraWhiteBalancePreset, now, 0);
        break;
    case QUtils::kCameraWhiteBalancePreset: {
        // The preset is read at time 0 and the colour written at the current time. Preset 0, or
        // one that whiteBalancePreset does not know, leaves the colour as it is.
        const int i = pblock_->GetInt(QUtils::kCameraWhiteBalancePreset, 0);
        presetGuard_ = 1;
        Color c;
        if (i > 0 && camera::whiteBalancePreset(i, c))
            pblock_->SetValue(QUtils::kCameraWhiteBalance, now, c);
        presetGuard_ = 0;
        break;
    }
    default:
        break;
    }
}

void QuonCamera::applyEnabling(TimeValue t, IParamMap2* map) {
    // Defaults to the first rollout; without a map or a block there is nothing to enable.
    if (!map)
        map = rollout(0);
    if (!map || !pblock_)
        return;
    const int type = pblock_->GetInt(QUtils::kCameraType, t);
    const int targeted = pblock_->GetInt(QUtils::kCameraTargeted, t);
    const BOOL creatingThis = theQuonCameraDlgProc.objectBeingCreated() == this;
    // The targeted switch and its label are locked while this camera is being created.
    map->Enable(QUtils::kCameraTargeted, !creatingThis);
    EnableWindow(GetDlgItem(map->GetHWnd(), camera::kTargetedLabel), !creatingThis);
    // Each shutter control and its label is live only for the camera type that reads it, matching
    // the switch in evalCameraSample.
    map->Enable(QUtils::kCameraShutterSpeed, type == QUtils::kStillCamera);
    EnableWindow(GetDlgItem(map->GetHWnd(), camera::kShutterSpeedLabel),
                 type == QUtils::kStillCamera);
    map->Enable(QUtils::kCameraShutterAngle, type == QUtils::kMovieCamera);
    map->Enable(QUtils::kCameraShutterOffset, type == QUtils::kMovieCamera);
    EnableWindow(GetDlgItem(map->GetHWnd(), camera::kShutterAngleLabel),
                 type == QUtils::kMovieCamera);
    EnableWindow(GetDlgItem(map->GetHWnd(), camera::kShutterOffsetLabel),
                 type == QUtils::kMovieCamera);
    map->Enable(QUtils::kCameraLatency, type == QUtils::kVideoCamera);
    EnableWindow(GetDlgItem(map->GetHWnd(), camera::kLatencyLabel), type == QUtils::kVideoCamera);
    // A targeted camera takes its distance from the target through UpdateTargDistance, so the
    // spinner is disabled.
    map->Enable(QUtils::kCameraTargetDistance, !targeted);
    EnableWindow(GetDlgItem(map->GetHWnd(), camera::kTargetDistanceLabel), !targeted);
    map->Enable(QUtils::kCameraLensShift, !pblock_->GetInt(QUtils::kCameraLensShiftAuto, t));
    map->Enable(QUtils::kCameraVignettingAmount,
                pblock_->GetInt(QUtils::kCameraVignetting, t) != 0);
}

ReferenceTarget* QuonCamera::Clone(RemapDir& remap) {
    auto* copy = cloneWithBlock<QuonCamera>(GetCameraDesc(), remap);
    if (!copy)
        return nullptr;
    // The block is copied by cloneWithBlock; legacy_ is copied by hand so the clone saves the same
    // legacy flag.
    copy->legacy_ = legacy_;
    return copy;
}

CreateMouseCallBack* QuonCamera::GetCreateMouseCallBack() {
    theCameraCreateCallback.setCamera(this);
    return &theCameraCreateCallback;
}

ObjectState QuonCamera::Eval(TimeValue t) {
    ObjectState os(this);
    const Matrix3 tm = stateTransform(t);
    // The transform is valid only at t, since the lens shift it depends on can change at any time.
    os.SetTM(&tm, Interval(t, t));
    return os;
}

Interval QuonCamera::ObjectValidity(TimeValue t) {
    Interval valid = FOREVER;
    if (!pblock_)
        return valid;
    // Each GetValue narrows valid to the interval over which that parameter holds, so the result
    // is the intersection over all parameters. Colour parameters need a Color to be read.
    for (int i = 0; i < pblock_->NumParams(); ++i) {
        const ParamID id = pblock_->IndextoID(i);
        if (pblock_->GetParameterType(id) == TYPE_RGBA) {
            Color c;
            pblock_->GetValue(id, t, c, valid);
        } else {
            float f = 0.0f;
            pblock_->GetValue(id, t, f, valid);
        }
    }
    return valid;
}

Matrix3 QuonCamera::stateTransform(TimeValue t) {
    Matrix3 tm;
    // While not rendering, the Y row is tilted so viewports show the lens shift as a shear. A
    // shift of 1 gives Y = (0, 0.707, -0.707). While rendering, the row is left as constructed and
    // lensRay applies the shift instead.
    if (!render_.renderingFlag()) {
        const Vector3 y =
            QUtils::normalize(Vector3(0.0f, 1.0f, -paramFloat(QUtils::kCameraLensShift, t)));
        tm.SetRow(1, Point3(y.x, y.y, y.z));
    }
    return tm;
}

const CameraTimeSample& QuonCamera::evalCurrent(TimeValue t) {
    // The record is kept in current_, and the returned reference points to that member, so it
    // stays valid until the next evaluation.
    current_ = QUtils::evalCameraSample(*this, t);
    return current_;
}

float QuonCamera::GetFOV(TimeValue t, Interval&) {
    evalCurrent(t);
    // Measured with rendering false, so the field of view given to the host ignores the vertical
    // shift.
    return QUtils::lensFieldOfView(current_, false);
}

RefResult QuonCamera::EvalCameraState(TimeValue t, Interval& valid, CameraState* cs) {
    if (!cs)
        return REF_SUCCEED;
    cs->isOrtho = FALSE;
    cs->fov = GetFOV(t, valid);
    cs->tdist = paramFloat(QUtils::kCameraTargetDistance, t);
    cs->horzLine = paramInt(QUtils::kCameraHorizonOn, t);
    cs->manualClip = paramInt(QUtils::kCameraClipOn, t);
    cs->hither = paramFloat(QUtils::kCameraClipNear, t);
    cs->yon = paramFloat(QUtils::kCameraClipFar, t);
    cs->nearRange = paramFloat(QUtils::kCameraEnvironmentNear, t);
    cs->farRange = paramFloat(QUtils::kCameraEnvironmentFar, t);
    return REF_SUCCEED;
}

void QuonCamera::SetTDist(TimeValue t, float dist) {
    // Writes with animation and the macro recorder off, so following a target never sets keys or
    // records script.
    if (pblock_)
        withAnimationOff([&] { pblock_->SetValue(QUtils::kCameraTargetDistance, t, dist); });
}

float QuonCamera::GetTDist(TimeValue t, Interval&) {
    return paramFloat(QUtils::kCameraTargetDistance, t);
}

float QuonCamera::GetClipDist(TimeValue, int which, Interval&) {
    return which == CAM_YON_CLIP ? 0.0f : 1e6f;
}

float QuonCamera::GetEnvRange(TimeValue, int which, Interval&) {
    return which == ENV_NEAR_RANGE ? 0.0f : 1e6f;
}

void QuonCamera::UpdateTargDistance(TimeValue t, INode* inode) {
    INode* target = inode ? GetNodeTarget(inode) : nullptr;
    if (!target)
        return;
    const Point3 d = inode->GetNodeTM(t).GetTrans() - target->GetNodeTM(t).GetTrans();
    const float dist = Length(d);
    // Writes only when the distance has really changed, so evaluations that move nothing leave the
    // block untouched.
    if (std::fabs(double(dist) - double(paramFloat(QUtils::kCameraTargetDistance, t))) > 1e-12)
        SetTDist(t, dist);
}

int QuonCamera::Type() {
    // The switch is read at time 0, and SetType writes it at time 0, so the camera's type does not
    // vary over time.
    return paramInt(QUtils::kCameraTargeted, 0) != 0 ? TARGETED_CAMERA : FREE_CAMERA;
}

void QuonCamera::SetType(int type) {
    if (pblock_)
        pblock_->SetValue(QUtils::kCameraTargeted, 0, type);
}

GenCamera* QuonCamera::NewCamera(int) {
    // The descriptor's Create gives a ReferenceMaker pointer; the casts go through that type to
    // reach the camera.
    return static_cast<QuonCamera*>(static_cast<ReferenceMaker*>(GetCameraDesc()->Create()));
}

int QuonCamera::paramInt(int id, int time) const {
    // Without a block every parameter reads as 0 (and colours as black), so evalCameraSample still
    // gets defined values.
    return pblock_ ? pblock_->GetInt(ParamID(id), time) : 0;
}

float QuonCamera::paramFloat(int id, int time) const {
    return pblock_ ? pblock_->GetFloat(ParamID(id), time) : 0.0f;
}

CameraColor QuonCamera::paramColor(int id, int time) const {
    if (!pblock_)
        return {};
    const Color c = pblock_->GetColor(ParamID(id), time);
    return {c.r, c.g, c.b};
}

double QuonCamera::masterScaleMetres() const {
    return GetMasterScale(UNITS_METERS);
}

int QuonCamera::frameRate() const {
    return GetFrameRate();
}

int QuonCamera::ticksPerFrame() const {
    return GetTicksPerFrame();
}

bool QuonCamera::rendererExposureFlags(bool& exposureMode, bool& photometricScale) const {
    // Returns false when there is no production renderer or it lacks the exposure interface; the
    // flags are then left untouched.
    Animatable* renderer = GetProductionRenderer();
    if (!renderer)
        return false;
    auto* exposure = dynamic_cast<QUtils::QuonExposureInterface*>(
        renderer->GetInterface(QUtils::QUON_EXPOSURE_INTERFACE_ID));
    if (!exposure)
        return false;
    exposureMode = exposure->exposureModeFlag != 0;
    photometricScale = exposure->photometricScaleFlag != 0;
    return true;
}

bool QuonCamera::toneOperatorPhysicalScale(int time, float& scale) const {
    // Returns false when the core has no tone-operator interface or no operator is set; scale is
    // only written on success.
    auto* tone = dynamic_cast<ToneOperatorInterface*>(GetCOREInterface(TONE_OPERATOR_INTERFACE));
    ToneOperator* op = tone ? tone->GetToneOperator() : nullptr;
    if (!op)
        return false;
    scale = op->GetPhysicalUnit(time);
    return true;
}

void QuonCamera::notifyRenderingChanged() {
    NotifyDependents(FOREVER, kAllParts, REFMSG_CHANGE);
}
