// A plug-in module for the skeleton's tests: a library of two classes whose parameter-block
// descriptors are handed to initPBlockDesc once and whose rollouts are generated, like the
// libraries of the sky and the SSS material. Its control ids come from the library's counter.
#include <new>

#include "SkeletonTestRows.h"
#include "plugins/common/GeneratedRollouts.h"
#include "plugins/common/ParamBlockPreparation.h"
#include "plugins/common/PluginClassDesc.h"
#include "plugins/common/PluginEntry.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/Interface.h"
#include "standins/host/Resources.h"

namespace {

class ThingDesc;

// An object with one parameter block in reference 0.
class Thing : public ReferenceTarget {
public:
    Thing(ThingDesc& desc);
    IParamBlock2* pblock = nullptr;

    Class_ID ClassID() override;
    int NumRefs() override { return 1; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? pblock : nullptr; }
    void SetReference(int i, RefTargetHandle t) override {
        if (i == 0)
            pblock = static_cast<IParamBlock2*>(t);
    }
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage) override {
        return REF_SUCCEED;
    }
    ReferenceTarget* Clone(RemapDir& remap) override;
    void BeginEditParams(IObjParam* ip, ULONG, Animatable*) override;
    void EndEditParams(IObjParam*, ULONG, Animatable*) override;

private:
    ThingDesc& desc_;
    IParamMap2* map_ = nullptr;
};

class ThingDesc : public PluginClassDesc {
public:
    explicit ThingDesc(const plugintables::ClassRow& row) : PluginClassDesc(row) {}
    PreparedParamBlockDesc* prep = nullptr;

protected:
    ReferenceMaker* newObject(BOOL) override { return new (std::nothrow) Thing(*this); }
    void prepareParamBlocks() override { prep->prepare(); }
};

ThingDesc descA(skeletontest::kClassA);
ThingDesc descB(skeletontest::kClassB);

// Control ids are taken while the library loads, in this order.
int spinA = nextControlID();
int editA = nextControlID();
int spinB = nextControlID();
int editB = nextControlID();

ParamBlockDesc2 blockA(0, "thing A params", 0, &descA, P_AUTO_CONSTRUCT, 0,
                       {ParamDef(0, "size", TYPE_FLOAT, P_ANIMATABLE, 0)
                            .Default(2.0f)
                            .Spinner(EDITTYPE_FLOAT, editA, spinA, SPIN_AUTOSCALE)});
ParamBlockDesc2 blockB(
    0, "thing B params", 0, &descB, P_AUTO_CONSTRUCT, 0,
    {ParamDef(0, "count", TYPE_INT, 0, 0).Default(3).Spinner(EDITTYPE_INT, editB, spinB, 1.0f)});
PreparedParamBlockDesc prepA(blockA);
PreparedParamBlockDesc prepB(blockB);

struct Wire {
    Wire() {
        descA.prep = &prepA;
        descB.prep = &prepB;
    }
} wire;

ModuleResources resources({{1, "Skeleton test library"}});

Thing::Thing(ThingDesc& desc) : desc_(desc) {
    // The constructor is one of the paths that is about to make a block.
    desc_.prep->prepare();
}

Class_ID Thing::ClassID() {
    return desc_.ClassID();
}

ReferenceTarget* Thing::Clone(RemapDir& remap) {
    desc_.prep->prepare();
    auto* copy = new Thing(desc_);
    desc_.MakeAutoParamBlocks(copy);
    copy->ReplaceReference(0, remap.CloneRef(pblock));
    BaseClone(this, copy, remap);
    return copy;
}

void Thing::BeginEditParams(IObjParam* ip, ULONG, Animatable*) {
    DialogControl button;
    button.id = 900;
    button.kind = DialogControlKind::Button;
    button.text = "Extra";
    map_ = createCommandPanelRollout(pblock, "Thing", ip, nullptr, &button, 1);
}

void Thing::EndEditParams(IObjParam*, ULONG, Animatable*) {
    if (map_)
        DestroyCPParamMap2(map_);
    map_ = nullptr;
}

} // namespace

PLUGIN_EXPORT BOOL DllMain(HINSTANCE hinstDLL, ULONG reason, LPVOID reserved) {
    return pluginEntry(hinstDLL, reason, reserved);
}

PLUGIN_EXPORT const MCHAR* LibDescription() {
    return loadLibraryString(1);
}

PLUGIN_EXPORT int LibNumberClasses() {
    return 2;
}

PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) {
    ClassDesc* classes[] = {&descA, &descB};
    return classDescAt(classes, 2, i);
}

PLUGIN_EXPORT ULONG LibVersion() {
    return plugintables::LIB_VERSION;
}
