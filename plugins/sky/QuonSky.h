#pragma once
// The daylight sky texture for the environment slot. Its colour for a view direction is the
// sky of the daylight model, with the sun disc drawn for the renderer's sharp rays. It takes
// its sun from the scene (the first enabled QuonSun met) or, when asked, from a node picked in
// its own parameters with its own atmosphere settings. Updated by the host before rendering,
// then evaluated from many threads; it saves its version and migrates older scenes.
#include "plugins/common/SingleBlockOwner.h"
#include "plugins/sky/SunSkyModel.h"
#include "standins/host/ISubMap.h"
#include "standins/host/SaveLoad.h"
#include "standins/host/Texmap.h"

class IParamBlock2;
class INode;
class IMtlParams;
class ParamDlg;

inline constexpr USHORT kSkyMtlBaseChunk = 0x4000;
inline constexpr USHORT kSkyVersionChunk = 0x4001;
inline constexpr int kSkyVersion = 2;

class QuonSky : public SingleBlockOwner<Texmap>, public ISubMap {
public:
    QuonSky() = default;

    void GetClassName(TSTR& s) override { s = "QuonSky"; }
    Class_ID ClassID() override;
    SClass_ID SuperClassID() override { return TEXMAP_CLASS_ID; }
    // 0x1150: the sub-map face (no sub-maps); two ids of the renderer: the sky itself.
    void* GetInterface(ULONG id) override;
    using Texmap::GetInterface;
    ReferenceTarget* GetRefTarget() override { return this; }

    // Sub-animatable 0, the block, is "Params".
    TSTR SubAnimName(int i) override;

    void Update(TimeValue t, Interval& valid) override;
    void Reset() override;
    Interval Validity(TimeValue t) override;

    AColor EvalColor(ShadeContext& sc) override;
    float EvalMono(ShadeContext& sc) override;
    Point3 EvalNormalPerturb(ShadeContext& sc) override;

    // A copy keeps the version; scene data is the name and G-buffer chunk and the version.
    ReferenceTarget* Clone(RemapDir& remap) override;
    IOResult Save(ISave* isave) override;
    IOResult Load(ILoad* iload) override;

    // The material editor's dialog for the sky (plugins/sky/SkyParamDlg.h).
    ParamDlg* CreateParamDlg(HWND editorWnd, IMtlParams* imp);

    int version() const { return version_; }
    const SunSkyParams& params() const { return params_; }
    const SunSkyModelHolder& model() const { return model_; }
    INode* sunNode() const { return sunNode_; }

private:
    void referenceChanged(bool fromBlock) override;

    class PostLoad : public PostLoadCallback {
    public:
        explicit PostLoad(QuonSky& s) : sky_(s) {}
        void proc(ILoad*) override;

    private:
        QuonSky& sky_;
    };

    PostLoad postLoad_{*this};
    int version_ = kSkyVersion;
    Interval validity_ = NEVER;
    SunSkyModelHolder model_;
    SunSkyParams params_;
    INode* sunNode_ = nullptr;
};

// The node of the scene's sun: depth first from the root, each node before its children and
// the children from the last to the first; the first QuonSun whose `enabled` is on at time 0,
// else the first QuonSun met, else none.
INode* findSceneSun();

// Puts a new sky named "DefaultQuonSky" into the environment slot and switches the
// environment map on; when the slot holds a map already, asks first and leaves it on No.
// Answers the new sky, or none.
QuonSky* addSkyToEnvironment();

// The defaults, then, when the node's base object is a QuonSun, that sun's settings at t.
void sunParamsFromNode(INode* node, TimeValue t, SunSkyParams& params, Interval& valid);
