#pragma once
// The sun light as the host sees it: a directional light aimed from its node at a target node,
// whose one parameter block (plugins/sky/SunParamBlock.h) feeds the daylight model. At render
// time it hands out its light descriptor (plugins/sky/QuonSunLightDesc.h); the sky texture
// reads the same parameters through gatherSunParams. It saves its exclusion list and a version,
// and brings scenes saved without the version forward after loading.
#include "plugins/common/SingleBlockOwner.h"
#include "plugins/sky/SunSkyParams.h"
#include "standins/host/LightObject.h"

class IParamBlock2;
class IParamMap2;

inline constexpr USHORT kSunOldExclusionChunk = 0x100;
inline constexpr USHORT kSunExclusionChunk = 0x200;
inline constexpr USHORT kSunVersionChunk = 0x300;

class QuonSun : public SingleBlockOwner<GenLight> {
public:
    QuonSun() = default;
    ~QuonSun() override;

    void GetClassName(TSTR& s) override { s = "QuonSun"; }
    void InitNodeName(TSTR& s) override { s = "QuonSun"; }
    Class_ID ClassID() override;

    // The command-panel rollout "QuonSun Parameters" with its "Exclude..." button.
    void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
    void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override;
    IParamMap2* rollout() const { return map_; }

    // Viewports (plugins/sky/SunDisplay.h).
    int Display(TimeValue t, INode* inode, ViewExp* vpt, int flags) override;
    int HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p,
                ViewExp* vpt) override;
    void GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
    void GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;

    // The library's creation callback, handed this sun (plugins/sky/SunCreateCallback.h).
    CreateMouseCallBack* GetCreateMouseCallBack() override;

    ObjectState Eval(TimeValue) override { return ObjectState(this); }
    Interval ObjectValidity(TimeValue) override { return FOREVER; }

    TSTR SubAnimName(int i) override;
    ReferenceTarget* Clone(RemapDir& remap) override;

    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

    // Light.
    RefResult EvalLightState(TimeValue t, Interval& valid, LightState* ls) override;
    ObjLightDesc* CreateLightDesc(INode* node, BOOL forceShadowBuf = FALSE) override;
    void SetUseLight(int on) override;
    BOOL GetUseLight() override;
    void SetMapBias(TimeValue t, float bias) override;
    float GetMapBias(TimeValue t, Interval& valid) override;
    Point3 GetRGBColor(TimeValue, Interval&) override { return Point3(1.0f, 1.0f, 1.0f); }
    ExclList& GetExclusionList() override { return exclusions_; }

    // The sun's settings for the daylight model at t, from the node's transform and target and
    // the parameter block; the defaults without a node. Narrows `valid` by the transforms read.
    void gatherSunParams(INode* node, TimeValue t, SunSkyParams& params, Interval& valid);

    int paramInt(short id, TimeValue t) const;
    float paramFloat(short id, TimeValue t) const;
    int version() const { return version_; }

private:
    void referenceChanged(bool fromBlock) override;

    class PostLoad : public PostLoadCallback {
    public:
        explicit PostLoad(QuonSun& s) : sun_(s) {}
        void proc(ILoad*) override;

    private:
        QuonSun& sun_;
    };

    PostLoad postLoad_{*this};
    int version_ = 1;
    IParamMap2* map_ = nullptr;
    ExclList exclusions_;
};

// The renderer's exposure mode and photometric scale flags; 0 and 1 without the production
// renderer or its exposure interface.
void rendererExposureFlags(int& exposureMode, int& photometricScale);
