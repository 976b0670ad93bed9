#pragma once
// A class with one parameter block holding every parameter type, for the block tests.
#include "standins/host/ClassDesc2.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/Interface.h"
#include "tests/support/TestObjects.h"

namespace hosttest {

enum : ParamID {
    p_count = 0,   // int 1..10, default 3
    p_size = 1,    // float, animatable, default 2.5
    p_dist = 2,    // world, animatable
    p_tint = 3,    // colour, animatable, default red
    p_on = 4,      // bool, default on
    p_map = 5,     // texture map
    p_node = 6,    // node
    p_label = 7,   // string, default "abc"
    p_steps = 8,   // int, animatable
    p_fog = 9,     // colour with alpha
    p_where = 10,  // point
    p_when = 11,   // time
    p_mtl = 12,    // material
    p_choice = 13, // int, radio buttons 1200, 1201, 1202
};

class BlockOwner;

class OwnerDesc : public ClassDesc2 {
public:
    int IsPublic() override { return 1; }
    void* Create(BOOL) override;
    const MCHAR* ClassName() override { return "BlockOwner"; }
    SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(0x7e571000, 1); }
    const MCHAR* Category() override { return "Test"; }
    HINSTANCE HInstance() override { return hInstance; }
    HINSTANCE hInstance = nullptr;
};

OwnerDesc& ownerDesc();
ParamBlockDesc2& ownerBlockDesc();

// The owner: reference 0 is the block; it records the messages it gets with the block's last
// changed parameter at that moment.
class BlockOwner : public ReferenceTarget {
public:
    IParamBlock2* pblock = nullptr;
    std::vector<ParamID> changed;

    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? pblock : nullptr; }
    void SetReference(int i, RefTargetHandle t) override {
        if (i == 0)
            pblock = static_cast<IParamBlock2*>(t);
    }
    int NumParamBlocks() override { return 1; }
    IParamBlock2* GetParamBlock(int i) override { return i == 0 ? pblock : nullptr; }
    IParamBlock2* GetParamBlockByID(BlockID id) override {
        return pblock && pblock->ID() == id ? pblock : nullptr;
    }
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle h, PartID&, RefMessage m) override {
        if (m == REFMSG_CHANGE && h == pblock)
            changed.push_back(pblock->LastNotifyParamID());
        return REF_SUCCEED;
    }
    ReferenceTarget* Clone(RemapDir& remap) override {
        auto* c = new BlockOwner;
        c->ReplaceReference(0, remap.CloneRef(pblock));
        BaseClone(this, c, remap);
        return c;
    }
};

// A fresh owner with its block, kept alive by a dependent for the length of a test.
struct OwnedBlock {
    OwnedBlock() : owner(static_cast<BlockOwner*>(ownerDesc().Create(FALSE))), keep(owner) {}
    BlockOwner* owner;
    RecordingDependent keep;
    IParamBlock2* pb() const { return owner->pblock; }
};

} // namespace hosttest
