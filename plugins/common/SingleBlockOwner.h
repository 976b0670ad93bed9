#pragma once
// The references of a plug-in object whose one parameter block is all it refers to: reference
// 0, sub-animatable 0 and parameter block 0 are the block, and a block of another id is not
// found. A change reported by a target reaches the object as referenceChanged, told whether it
// came from the block; every other message is answered with success and nothing more.
//
// Base is the host class the object derives from (a light, a camera, a map, a material); the
// object still names its sub-animatable and saves its own chunks. It reads the block and
// clones itself with the helpers below.
#include "standins/host/ClassDesc.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/Reference.h"

template <class Base> class SingleBlockOwner : public Base {
public:
    int NumSubs() override { return 1; }
    Animatable* SubAnim(int i) override { return i == 0 ? pblock_ : nullptr; }
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? pblock_ : nullptr; }
    void SetReference(int i, RefTargetHandle target) override {
        if (i == 0)
            pblock_ = dynamic_cast<IParamBlock2*>(target);
    }
    int NumParamBlocks() override { return 1; }
    IParamBlock2* GetParamBlock(int i) override { return i == 0 ? pblock_ : nullptr; }
    IParamBlock2* GetParamBlockByID(BlockID id) override {
        return pblock_ && pblock_->ID() == id ? pblock_ : nullptr;
    }
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&,
                               RefMessage message) override {
        if (message == REFMSG_CHANGE)
            referenceChanged(pblock_ && hTarget == pblock_);
        return REF_SUCCEED;
    }

protected:
    // A target changed: the block when fromBlock, else another target.
    virtual void referenceChanged(bool fromBlock) = 0;

    // The block's value of `id` at t, narrowing `valid`; T's zero without a block.
    template <class T> T blockValue(ParamID id, TimeValue t, Interval& valid) const {
        T v{};
        if (pblock_)
            pblock_->GetValue(id, t, v, valid);
        return v;
    }

    // A new object of the class `desc` makes, its base part cloned by the host and its block
    // cloned through `remap`; none when the class makes none. The caller copies the rest.
    template <class T> T* cloneWithBlock(ClassDesc* desc, RemapDir& remap) {
        auto* copy = static_cast<T*>(static_cast<ReferenceMaker*>(desc->Create()));
        if (!copy)
            return nullptr;
        this->BaseClone(this, copy, remap);
        copy->ReplaceReference(0, remap.CloneRef(pblock_));
        return copy;
    }

    IParamBlock2* pblock_ = nullptr;
};
