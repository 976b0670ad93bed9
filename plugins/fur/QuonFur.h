#pragma once
// The fur object: a host geometry object that the user puts on a mesh object. It has no
// geometry of its own; its three parameter blocks (plugins/fur/FurParamBlocks.h) say how hair
// grows on its source node, the viewports show an icon with a preview of some of the hairs,
// and the renderer asks it for its renderer face. It writes no chunks of its own: the host
// stores its blocks as its references.
#include "plugins/fur/FurParamBlocks.h"
#include "plugins/fur/FurPreview.h"
#include "plugins/fur/render/FurRenderObject.h"
#include "standins/host/Object.h"

class QuonFur : public GeomObject {
public:
    QuonFur() = default;
    ~QuonFur() override;

    void GetClassName(TSTR& s) override { s = "QuonFur"; }
    void InitNodeName(TSTR& s) override { s = "QuonFur"; }
    Class_ID ClassID() override;
    SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
    void DeleteThis() override { delete this; }

    // The rollouts: the three blocks' rollouts opened and closed through the class
    // descriptor, the dialog procedures pointed at this object meanwhile.
    void BeginEditParams(IObjParam* ip, ULONG flags, Animatable* prev) override;
    void EndEditParams(IObjParam* ip, ULONG flags, Animatable* next) override;
    IObjParam* editInterface() const { return ip_; }

    // 0x20122002 asks for the renderer face; other ids get the host's default.
    void* GetInterface(ULONG id) override;
    void ReleaseInterface(ULONG id, void* i) override;
    using GeomObject::GetInterface;

    int NumSubs() override { return fur::kNumBlocks; }
    Animatable* SubAnim(int i) override;
    // "Parameters", "Maps", "Viewport display"; "" for any other index.
    TSTR SubAnimName(int i) override;
    int NumRefs() override { return fur::kNumBlocks; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle target) override;
    int NumParamBlocks() override { return fur::kNumBlocks; }
    IParamBlock2* GetParamBlock(int i) override;
    IParamBlock2* GetParamBlockByID(BlockID id) override;

    // A new fur object with clones of the blocks (and so of the maps); no preview.
    ReferenceTarget* Clone(RemapDir& remap) override;
    // Changes of the blocks: the Parameters rollout's enabling and user interface follow
    // block 0, and every change puts the preview out of date.
    RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;

    ObjectState Eval(TimeValue) override { return ObjectState(this); }
    Interval ObjectValidity(TimeValue) override { return FOREVER; }
    int CanConvertToType(Class_ID) override { return 0; }
    Object* ConvertToType(TimeValue, Class_ID) override { return nullptr; }
    CreateMouseCallBack* GetCreateMouseCallBack() override { return nullptr; }

    // The viewports.
    int Display(TimeValue t, INode* inode, ViewExp* vpt, int flags) override;
    int HitTest(TimeValue t, INode* inode, int type, int crossing, int flags, IPoint2* p,
                ViewExp* vpt) override;
    void GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
    void GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) override;
    void GetDeformBBox(TimeValue t, Box3& box, Matrix3* tm = nullptr, BOOL useSel = FALSE) override;
    int DrawsOwnSelectionHighlight() override { return 1; }

    // The preview cache and its rebuild (see plugins/fur/FurPreview.h).
    const FurPreview& preview() const { return preview_; }
    void updatePreview(TimeValue t, bool force);

    // The renderer face, which holds the render-time mesh data.
    FurRenderObject& renderObject() { return renderObject_; }
    // The area of every source face at the reference frame, kept for rendering (none outside a
    // render).
    int faceCount() const { return renderObject_.faceCount; }
    const float* faceAreas() const { return renderObject_.faceAreas.get(); }

private:
    IParamBlock2* blocks_[fur::kNumBlocks] = {};
    FurPreview preview_;
    IObjParam* ip_ = nullptr;
    FurRenderObject renderObject_{*this};
};
