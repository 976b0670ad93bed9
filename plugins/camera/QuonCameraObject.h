#pragma once
// The physical camera as the host sees it: a camera object with one parameter block
// (plugins/camera/CameraParamBlock.h) that describes body and lens in photographic terms. It
// answers the host's camera queries through the lens model, draws its icon with a target line
// and, when selected, its depth of field (plugins/camera/CameraDisplay.h), saves the legacy
// marker as chunk 0x300 and migrates scenes saved without it, and hands the renderer its
// render-side face (plugins/camera/RenderCamera.h) for interface id 0x2072003. As the face's
// CameraSource it reads its block and the host's units, frame rate and renderer settings.
#include <vector>

#include "plugins/camera/CameraSource.h"
#include "plugins/camera/RenderCamera.h"
#include "plugins/common/SingleBlockOwner.h"
#include "standins/host/GenCamera.h"
#include "standins/host/SaveLoad.h"

class IParamBlock2;
class IParamMap2;

inline constexpr USHORT kCameraLegacyChunk = 0x300;

class Interface;

// A new target node named after the camera node with ".Target" appended, placed at tm at
// time 0, which the camera node is then aimed at.
INode* makeCameraTarget(Interface* ip, INode* cameraNode, const Matrix3& tm);

class QuonCamera : public SingleBlockOwner<GenCamera>, public QUtils::CameraSource {
public:
    QuonCamera();
    ~QuonCamera() override;

    void GetClassName(TSTR& s) override { s = "QuonPhysicalCamera"; }
    void InitNodeName(TSTR& s) override { s = "QuonPhysicalCamera"; }
    Class_ID ClassID() override;
    SClass_ID SuperClassID() override { return CAMERA_CLASS_ID; }

    // The four rollouts (opened by the camera; the basic one's dialog procedure points at it
    // meanwhile).
    void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
    void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override;
    // The open rollout of map i (0..3), or none (the block knows its open maps, so a rollout
    // that the host closed is never named here).
    IParamMap2* rollout(int i) const;

    void* GetInterface(ULONG id) override;
    void ReleaseInterface(ULONG id, void* i) override;
    using GenCamera::GetInterface;

    TSTR SubAnimName(int i) override;

    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;
    ReferenceTarget* Clone(RemapDir& remap) override;

    // Viewports (plugins/camera/CameraDisplay.cpp).
    int Display(TimeValue t, INode* inode, ViewExp* vpt, int flags) override;
    int HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p,
                ViewExp* vpt) override;
    void GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
    void GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
    void SetExtendedDisplay(int flags) override { extDispFlags_ = flags; }
    int extendedDisplay() const { return extDispFlags_; }
    CreateMouseCallBack* GetCreateMouseCallBack() override;

    // The object with its state transform (stateTransform), valid for [t, t].
    ObjectState Eval(TimeValue t) override;
    // The transform of the camera's evaluated state at t: the identity, with the Y row sheared
    // to the normalised (0, 1, -lens_shift) outside rendering, so the viewports show the
    // vertical shift that the lens applies while rendering.
    Matrix3 stateTransform(TimeValue t);
    Interval ObjectValidity(TimeValue t) override;

    RefResult EvalCameraState(TimeValue t, Interval& valid, CameraState* cs) override;
    float GetFOV(TimeValue t, Interval& valid) override;
    void SetTDist(TimeValue t, float dist) override;
    float GetTDist(TimeValue t, Interval& valid) override;
    float GetClipDist(TimeValue t, int which, Interval& valid) override;
    float GetEnvRange(TimeValue t, int which, Interval& valid) override;
    void UpdateTargDistance(TimeValue t, INode* inode) override;
    int Type() override;
    void SetType(int type) override;
    GenCamera* NewCamera(int type) override;

    // CameraSource.
    int paramInt(int id, int time) const override;
    float paramFloat(int id, int time) const override;
    QUtils::CameraColor paramColor(int id, int time) const override;
    double masterScaleMetres() const override;
    int frameRate() const override;
    int ticksPerFrame() const override;
    bool rendererExposureFlags(bool& exposureMode, bool& photometricScale) const override;
    bool toneOperatorPhysicalScale(int time, float& scale) const override;
    void notifyRenderingChanged() override;

    // The enabling rules of the basic rollout at t, on the given map (the dialog procedure's,
    // while the rollout opens) or the open basic rollout; nothing when there is none.
    void applyEnabling(TimeValue t, IParamMap2* map = nullptr);

    // Makes or removes the target node of every scene node showing the camera, as `targeted`
    // says at the host's current time.
    void updateTargets();
    // The scene nodes that show the camera.
    std::vector<INode*> sceneNodes();

    QUtils::RenderCamera& renderFace() { return render_; }
    // The record the viewport queries last filled.
    const QUtils::CameraTimeSample& currentSample() const { return current_; }
    // Fills the current record at t and answers it.
    const QUtils::CameraTimeSample& evalCurrent(TimeValue t);
    int legacyMarker() const { return legacy_; }
    void setCreating(int on) { creating_ = on; }

private:
    void referenceChanged(bool fromBlock) override;

    class PostLoad : public PostLoadCallback {
    public:
        explicit PostLoad(QuonCamera& c) : camera_(c) {}
        void proc(ILoad*) override;

    private:
        QuonCamera& camera_;
    };
    static void unitsChanged(void* param, int code);

    QUtils::RenderCamera render_{*this};
    PostLoad postLoad_{*this};
    int extDispFlags_ = 0;
    int legacy_ = 1;
    int presetGuard_ = 0;
    int creating_ = 0;
    QUtils::CameraTimeSample current_;
};
