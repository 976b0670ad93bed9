/*
 * Connects the daylight sky texture to the host. Update reads the sky's parameter block and takes
 * its sun either from a node picked in the block or from a scene-wide search for a QuonSun. It
 * then scales intensity by the tone operator's physical unit and rebuilds the model. EvalColor
 * asks that model for radiance in a view direction, lifted to just above the horizon. Validity
 * runs Update itself, and Load resets the version to 0 so a post-load callback can migrate version
 * 0 and 1 scenes step by step up to 2.
 */
#include "plugins/sky/QuonSky.h"

#include <cmath>
#include <vector>

#include "plugins/common/ChunkIO.h"
#include "plugins/common/MtlBaseChunk.h"
#include "plugins/sky/QuonSun.h"
#include "plugins/sky/SkyClassDescs.h"
#include "plugins/sky/SkyParamBlock.h"
#include "plugins/sky/SkyParamDlg.h"
#include "plugins/sky/SunParamBlock.h"
#include "standins/host/Environment.h"
#include "standins/host/INode.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/Interface.h"
#include "standins/host/MessageBox.h"
#include "standins/host/ShadeContext.h"
#include "standins/host/ToneOperator.h"
#include "standins/qrender/QuonShadeContext.h"

using namespace sky;

namespace {

// Two more interface ids; GetInterface answers both with the texture itself.
constexpr ULONG kSkySelfInterfaceA = 0x02F96F73;
constexpr ULONG kSkySelfInterfaceB = 0x66B073EA;
// Physical units a display unit stands for without a tone operator.
constexpr float kDefaultPhysicalScale = 1500.0f;
// The lowest elevation the sky is evaluated at: 0.001 radians.
const float kHorizonSine = std::sin(0.001f);
// Paired with kHorizonSine, this gives a unit vector at that elevation, since cos² + sin² = 1, so
// nothing needs renormalising.
const float kHorizonCosine = std::cos(0.001f);

// A null node, a missing object reference or no base object all give null, so callers only test
// the result.
Object* baseObject(INode* node) {
    Object* obj = node ? node->GetObjectRef() : nullptr;
    return obj ? obj->FindBaseObject() : nullptr;
}

// Matched by class id, so only QuonSun objects count as suns, not other lights.
bool isSun(Object* obj) {
    return obj && obj->ClassID() == GetQuonSunDesc()->ClassID();
}

// Reads `enabled` at time 0 only, whatever time is being rendered; a sun without its block counts
// as off.
int sunEnabledAtZero(Object* obj) {
    IParamBlock2* pb = obj->GetParamBlockByID(kSunBlockId);
    int on = 0;
    Interval valid = FOREVER;
    if (pb)
        pb->GetValue(kSunEnabled, 0, on, valid);
    return on;
}

} // namespace

INode* findSceneSun() {
    Interface* ip = GetCOREInterface();
    INode* root = ip ? ip->GetRootNode() : nullptr;
    if (!root)
        return nullptr;
    INode* first = nullptr;
    // An explicit stack, so deep hierarchies cannot exhaust the call stack.
    std::vector<INode*> stack{root};
    while (!stack.empty()) {
        INode* node = stack.back();
        stack.pop_back();
        Object* obj = baseObject(node);
        // An enabled sun ends the search at once; a disabled one is kept only if no sun was seen
        // before, as the fallback.
        if (isSun(obj)) {
            if (sunEnabledAtZero(obj))
                return node;
            if (!first)
                first = node;
        }
        // Pushed first to last, so the last child is visited first.
        for (int i = 0; i < node->NumberOfChildren(); ++i)
            if (INode* child = node->GetChildNode(i))
                stack.push_back(child);
    }
    // Null when the scene holds no QuonSun at all.
    return first;
}

void sunParamsFromNode(INode* node, TimeValue t, SunSkyParams& params, Interval& valid) {
    // Reset first, so a node that is not a sun, or a failed cast, leaves defaults rather than
    // stale values.
    params = SunSkyParams();
    Object* obj = baseObject(node);
    if (!isSun(obj))
        return;
    if (auto* sun = dynamic_cast<QuonSun*>(obj))
        sun->gatherSunParams(node, t, params, valid);
}

QuonSky* addSkyToEnvironment() {
    Interface* ip = GetCOREInterface();
    // The question is asked only when the slot is occupied; any answer but Yes leaves the slot
    // alone and returns null.
    if (GetEnvironmentMap() &&
        MessageBox(ip->GetMainWindow(),
                   "There already is a map in the Environment slot. Would you like to replace it?",
                   "Quon Sky", MB_YESNO) != IDYES)
        return nullptr;
    auto* sky = static_cast<QuonSky*>(static_cast<ReferenceMaker*>(GetQuonSkyDesc()->Create()));
    if (!sky)
        return nullptr;
    sky->SetName(TSTR("DefaultQuonSky"));
    SetEnvironmentMap(sky);
    SetUseEnvironmentMap(TRUE);
    return sky;
}

Class_ID QuonSky::ClassID() {
    return GetQuonSkyDesc()->ClassID();
}

// I_SUBMAP yields the ISubMap base, whose address differs from this under multiple inheritance;
// unknown ids go to Texmap.
void* QuonSky::GetInterface(ULONG id) {
    if (id == I_SUBMAP)
        return static_cast<ISubMap*>(this);
    if (id == kSkySelfInterfaceA || id == kSkySelfInterfaceB)
        return static_cast<Texmap*>(this);
    return Texmap::GetInterface(id);
}

TSTR QuonSky::SubAnimName(int i) {
    return i == 0 ? TSTR("Params") : TSTR();
}

void QuonSky::referenceChanged(bool fromBlock) {
    // Empties the cached validity so the host updates the sky again; a change from the block also
    // refreshes the dialog control of the parameter that changed.
    validity_ = NEVER;
    if (fromBlock)
        GetQuonSkyDesc()->InvalidateUI(&skyBlockDesc(), pblock_->LastNotifyParamID());
}

ReferenceTarget* QuonSky::Clone(RemapDir& remap) {
    auto* copy = cloneWithBlock<QuonSky>(GetQuonSkyDesc(), remap);
    if (!copy)
        return nullptr;
    // The copy starts invalid so it is updated before use; keeping version_ means a saved copy
    // records the same migration state.
    copy->validity_ = NEVER;
    copy->version_ = version_;
    return copy;
}

void QuonSky::Reset() {
    validity_ = NEVER;
    GetQuonSkyDesc()->Reset(this);
}

// Update refreshes params_ and the model for t and narrows validity_, which is what is answered;
// the local interval is thrown away.
Interval QuonSky::Validity(TimeValue t) {
    Interval valid = FOREVER;
    Update(t, valid);
    return validity_;
}

void QuonSky::Update(TimeValue t, Interval& valid) {
    // Validity starts as the single instant t and is narrowed afterwards only by the node
    // transforms read below.
    validity_.SetInstant(t);
    params_ = SunSkyParams();
    // Block reads report into `ignored`, so animated parameters never narrow validity_.
    Interval ignored = FOREVER;
    auto i = [&](short id, TimeValue at) {
        int v = 0;
        if (pblock_)
            pblock_->GetValue(id, at, v, ignored);
        return v;
    };
    auto f = [&](short id, TimeValue at) {
        float v = 0.0f;
        if (pblock_)
            pblock_->GetValue(id, at, v, ignored);
        return v;
    };
    // Manual mode: the switch, the picked node and the atmosphere settings are read at time 0,
    // while intensity, size and invisibility follow t.
    if (i(kSkyManualSunNode, 0)) {
        INode* node = nullptr;
        if (pblock_)
            pblock_->GetValue(kSkySunNode, 0, node, ignored);
        sunNode_ = node;
        params_.turbidity = f(kSkySunTurbidity, 0);
        params_.ozone = f(kSkySunOzone, 0);
        params_.waterVapour = f(kSkySunWater, 0);
        params_.intensityMultiplier = f(kSkySunIntensityMultiplier, t);
        params_.sizeMultiplier = f(kSkySunSizeMultiplier, t);
        params_.invisible = i(kSkySunInvisible, t);
        int exposure = 0, photometric = 1;
        rendererExposureFlags(exposure, photometric);
        params_.exposureModeFlag = exposure;
        params_.photometricScaleFlag = photometric;
        if (node) {
            // The node's local +Z axis, turned by the rotation part only, gives the sun direction;
            // reading the transform narrows validity_.
            const Matrix3 tm = node->GetObjectTM(t, &validity_);
            const Point3 z = VectorTransform(tm, Point3(0.0f, 0.0f, 1.0f)).Normalize();
            params_.sunDirection = QUtils::Vector3(z.x, z.y, z.z);
        } else {
            // With no node picked, the sun stands at the zenith.
            params_.sunDirection = QUtils::Vector3(0.0f, 0.0f, 1.0f);
        }
    } else {
        // Scene mode: the sun and all its settings come from the search, and its transforms narrow
        // validity_.
        sunNode_ = findSceneSun();
        if (sunNode_) {
            sunParamsFromNode(sunNode_, t, params_, validity_);
        } else {
            // No sun in the scene: the default sun, lit as the renderer's units say.
            int exposure = 0, photometric = 1;
            rendererExposureFlags(exposure, photometric);
            params_.exposureModeFlag = exposure;
            params_.photometricScaleFlag = photometric;
        }
    }
    // The caller's interval takes on whatever validity_ has become.
    valid &= validity_;

    // The multiplier becomes pi times itself over the physical unit; for example, multiplier 1 and
    // no tone operator give 3.14159 / 1500 ≈ 0.0020944.
    if (params_.photometricScaleFlag != 0) {
        float scale = kDefaultPhysicalScale;
        auto* tone =
            dynamic_cast<ToneOperatorInterface*>(GetCOREInterface(TONE_OPERATOR_INTERFACE));
        if (tone && tone->GetToneOperator()) {
            const float s = tone->GetToneOperator()->GetPhysicalUnit(t);
            // A scale of zero (or NaN) would make the sky infinite; the default stands in.
            if (s > 0.0f)
                scale = s;
        }
        params_.intensityMultiplier = 3.14159265f * params_.intensityMultiplier / scale;
    }
    // Built last, after scaling, so the model sees the final multiplier.
    model_.setupSunSkyModel(params_);
}

ParamDlg* QuonSky::CreateParamDlg(HWND editorWnd, IMtlParams* imp) {
    return createSkyParamDlg(this, editorWnd, imp);
}

AColor QuonSky::EvalColor(ShadeContext& sc) {
    // The view vector in world space, normalised before its elevation is tested.
    Point3 v = sc.VectorTo(sc.V(), REF_WORLD).Normalize();
    // Directions below the horizon (and up to 0.001 radians above it) look at 0.001 radians
    // above it in the same azimuth; straight down has none and looks along +X.
    if (!(v.z >= kHorizonSine)) {
        // Unit azimuth from x and y: v = (0.6, 0.8, -0.5) gives (0.6, 0.8) and a new v of (0.6 cos
        // 0.001, 0.8 cos 0.001, sin 0.001). The negated >= test sends NaN here too.
        const float h = std::sqrt(v.x * v.x + v.y * v.y);
        const float cx = h > 0.0f ? v.x / h : 1.0f, cy = h > 0.0f ? v.y / h : 0.0f;
        v = Point3(cx * kHorizonCosine, cy * kHorizonCosine, kHorizonSine);
    }
    // The disc weight is 0 unless the context carries the renderer's own data.
    float discWeight = 0.0f;
    if (QUtils::QuonShadeContextData* data = QUtils::quonShadeContextData(sc))
        discWeight = data->discWeight;
    const QUtils::RGBColor c = model_.skyRadiance(QUtils::Vector3(v.x, v.y, v.z), discWeight);
    // Alpha is always 1.
    return AColor(c.r, c.g, c.b, 1.0f);
}

float QuonSky::EvalMono(ShadeContext& sc) {
    // The texture's G-buffer id is written only when it is nonzero; otherwise the context keeps
    // its own.
    if (GetGBufID())
        sc.SetGBufferID(GetGBufID());
    const AColor c = EvalColor(sc);
    // The plain mean of the three channels.
    return (c.r + c.g + c.b) / 3.0f;
}

Point3 QuonSky::EvalNormalPerturb(ShadeContext& sc) {
    if (GetGBufID())
        sc.SetGBufferID(GetGBufID());
    // No bump: the perturbation is always zero.
    return Point3(0.0f, 0.0f, 0.0f);
}

IOResult QuonSky::Save(ISave* isave) {
    // The name and G-buffer chunk come first, then the version; the first failure stops the save.
    const IOResult res = saveMtlBaseChunk(isave, *this, kSkyMtlBaseChunk);
    if (res != IO_OK)
        return res;
    return saveInt32Chunk(isave, kSkyVersionChunk, version_);
}

IOResult QuonSky::Load(ILoad* iload) {
    // Reset to 0, so a scene without a version chunk reads as the oldest format; the callback
    // registered next migrates it once loading ends.
    version_ = 0;
    iload->RegisterPostLoadCallback(&postLoad_);
    return readChunks(iload, [&](USHORT id) {
        switch (id) {
        case kSkyMtlBaseChunk:
            return loadMtlBaseChunk(iload, *this);
        case kSkyVersionChunk:
            return readInt32(iload, version_);
        // Unknown chunks are skipped rather than treated as errors.
        default:
            return IO_OK;
        }
    });
}

void QuonSky::PostLoad::proc(ILoad*) {
    IParamBlock2* pb = sky_.pblock_;
    // Version 0: the manual-sun switch is flipped at time 0.
    if (sky_.version_ == 0) {
        if (pb) {
            int manual = 0;
            Interval valid = FOREVER;
            pb->GetValue(kSkyManualSunNode, 0, manual, valid);
            pb->SetValue(kSkyManualSunNode, 0, manual ? 0 : 1);
        }
        // The version advances even without a block, so the step never repeats.
        sky_.version_ = 1;
    }
    // Not else-if, so a version 0 scene passes through both steps in order and ends at 2.
    if (sky_.version_ == 1) {
        // Version 1 scenes are switched to the legacy model.
        if (pb)
            pb->SetValue(kSkyLegacyModel, 0, 1);
        sky_.version_ = 2;
    }
}
