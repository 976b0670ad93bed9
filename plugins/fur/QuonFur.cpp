/*
 * Implements the fur object's host interface. Its three parameter blocks double as its references
 * and sub-anims. Editing points the two shared dialog procedures at it, and changes to the blocks
 * refresh the Parameters rollout and put the preview out of date. Viewport display, hit-testing
 * and world bounds all go through the preview cache, while the local and deform bounds come from
 * the icon box alone.
 */
#include "plugins/fur/QuonFur.h"

#include "plugins/common/PluginTables.h"
#include "plugins/fur/FurDialogProcs.h"
#include "plugins/fur/FurIcon.h"
#include "plugins/fur/FurResources.h"
#include "plugins/fur/QuonFurClassDesc.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/IParamMap2.h"
#include "standins/host/Interface.h"
#include "standins/qrender/QRenderObject.h"

using namespace fur;

QuonFur::~QuonFur() {
    // Dialog procedures must not keep an object that is gone.
    if (theQuonFurDlgProc.fur() == this)
        theQuonFurDlgProc.setFur(nullptr);
    if (theQuonFurDlgProc_Viewport.fur() == this)
        theQuonFurDlgProc_Viewport.setFur(nullptr);
}

Class_ID QuonFur::ClassID() {
    return Class_ID(plugintables::kQuonFurClass.classIDA, plugintables::kQuonFurClass.classIDB);
}

void QuonFur::BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) {
    ip_ = ip;
    // The procedures are pointed here before the descriptor opens the rollouts; EndEditParams
    // clears them only after the rollouts are closed.
    theQuonFurDlgProc.setFur(this);
    theQuonFurDlgProc_Viewport.setFur(this);
    GetQuonFurDesc()->BeginEditParams(ip, this, flags, prev);
}

void QuonFur::EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) {
    GetQuonFurDesc()->EndEditParams(ip, this, flags, next);
    theQuonFurDlgProc.setFur(nullptr);
    theQuonFurDlgProc_Viewport.setFur(nullptr);
    ip_ = nullptr;
}

void* QuonFur::GetInterface(ULONG id) {
    // Returns the embedded render object. It belongs to this object, so ReleaseInterface passes
    // nothing for it to the base.
    if (id == QUtils::QRENDER_OBJECT_INTERFACE)
        return static_cast<QUtils::QRenderObject*>(&renderObject_);
    return GeomObject::GetInterface(id);
}

void QuonFur::ReleaseInterface(ULONG id, void* i) {
    if (id == QUtils::QRENDER_OBJECT_INTERFACE)
        return;
    GeomObject::ReleaseInterface(id, i);
}

Animatable* QuonFur::SubAnim(int i) {
    // Indices outside the blocks give nullptr through GetParamBlock.
    return GetParamBlock(i);
}

TSTR QuonFur::SubAnimName(int i) {
    switch (i) {
    case kParamsBlock:
        return furString(kParamsTitle);
    case kMapsBlock:
        return furString(kMapsTitle);
    case kDisplayBlock:
        return furString(kDisplayTitle);
    default:
        return TSTR();
    }
}

RefTargetHandle QuonFur::GetReference(int i) {
    return GetParamBlock(i);
}

void QuonFur::SetReference(int i, RefTargetHandle target) {
    if (i >= 0 && i < kNumBlocks)
        blocks_[i] = dynamic_cast<IParamBlock2*>(target);
}

IParamBlock2* QuonFur::GetParamBlock(int i) {
    return i >= 0 && i < kNumBlocks ? blocks_[i] : nullptr;
}

IParamBlock2* QuonFur::GetParamBlockByID(BlockID id) {
    for (IParamBlock2* pb : blocks_)
        if (pb && short(pb->ID()) == short(id))
            return pb;
    return nullptr;
}

ReferenceTarget* QuonFur::Clone(RemapDir& remap) {
    auto* made = static_cast<ReferenceMaker*>(GetQuonFurDesc()->Create(FALSE));
    auto* copy = static_cast<QuonFur*>(made);
    // Creation can fail because the descriptor allocates with nothrow; the result is then nullptr.
    if (!copy)
        return nullptr;
    BaseClone(this, copy, remap);
    for (int i = 0; i < kNumBlocks; ++i)
        copy->ReplaceReference(i, remap.CloneRef(blocks_[i]));
    return copy;
}

RefResult QuonFur::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&,
                                    RefMessage message) {
    // Only change messages are handled; every other message succeeds untouched.
    if (message != REFMSG_CHANGE)
        return REF_SUCCEED;
    IParamBlock2* params = blocks_[kParamsBlock];
    if (params && hTarget == params) {
        ParamID last = params->LastNotifyParamID();
        IParamMap2* map = params->GetMap();
        // Enabling is re-applied only when the last changed parameter is distribution, placement
        // or generateWcoord, and only while a map is open.
        if (map && (last == distribution || last == placement || last == generateWcoord))
            applyParamsEnabling(map, GetCOREInterface()->GetTime());
        GetQuonFurDesc()->InvalidateUI(furBlockDesc(kParamsBlock), last);
        preview_.markOutOfDate();
    } else if (hTarget && (hTarget == blocks_[kMapsBlock] || hTarget == blocks_[kDisplayBlock])) {
        preview_.markOutOfDate();
    }
    return REF_SUCCEED;
}

void QuonFur::updatePreview(TimeValue t, bool force) {
    updatePreviewHairs(preview_, this, t, force);
}

int QuonFur::Display(TimeValue t, INode* inode, ViewExp* vpt, int) {
    // Not forced, so the preview rebuilds only when it is out of date or otherwise needs it.
    updatePreview(t, false);
    drawFurIcon(preview_, t, inode, vpt);
    return 0;
}

int QuonFur::HitTest(TimeValue t, INode* inode, int type, int crossing, int, IPoint2* p,
                     ViewExp* vpt) {
    return hitTestFur(preview_, t, inode, type, crossing, p, vpt);
}

void QuonFur::GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) {
    box = furWorldBoundBox(preview_, t, inode, vpt);
}

void QuonFur::GetLocalBoundBox(TimeValue, INode*, ViewExp*, Box3& box) {
    box = iconBox();
}

void QuonFur::GetDeformBBox(TimeValue, Box3& box, Matrix3* tm, BOOL) {
    // The icon box, transformed by tm when one is given.
    box = tm ? iconBox() * *tm : iconBox();
}
