// The renderer's services for render elements and the host's render-dialog parameter maps, on
// a small element with one block.
#include <gtest/gtest.h>

#include "standins/host/ClassDesc2.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/Resources.h"
#include "standins/qrender/QuonRenderElement.h"

namespace {

// Declared early so that ElementDesc can name Create; Create's body comes after Element is
// defined.
class Element;

class ElementDesc : public ClassDesc2 {
public:
    int IsPublic() override { return 1; }
    void* Create(BOOL) override;
    const MCHAR* ClassName() override { return "ServiceElement"; }
    SClass_ID SuperClassID() override { return RENDER_ELEMENT_CLASS_ID; }
    Class_ID ClassID() override { return Class_ID(0x5e5, 0x1ce); }
    const MCHAR* Category() override { return ""; }
};

// Block 0 holds one parameter, id 0, a check box that defaults to 1. That default is why a freshly
// created element reads as enabled.
ElementDesc elementDesc;
ParamBlockDesc2 elementBlock(0, "element", 0, &elementDesc, P_AUTO_CONSTRUCT, 0,
                             {ParamDef(0, "enabled", TYPE_BOOL, 0, 0).Default(1).CheckBox(10)});

// A render element that keeps its block in reference 0 and nothing else.
class Element : public MaxRenderElement {
public:
    Class_ID ClassID() override { return elementDesc.ClassID(); }
    int NumRefs() override { return 1; }
    // Only reference 0 maps to the block. Any other index reads null and is ignored on set, and a
    // target that is not a block leaves pb null.
    RefTargetHandle GetReference(int i) override { return i == 0 ? pb : nullptr; }
    void SetReference(int i, RefTargetHandle t) override {
        if (i == 0)
            pb = dynamic_cast<IParamBlock2*>(t);
    }
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage) override {
        return REF_SUCCEED;
    }
    // Every block index returns the same single block.
    IParamBlock2* GetParamBlock(int) override { return pb; }
    void SetEnabled(BOOL) override {}
    // The element's own switch always says FALSE, so the TRUE read in the first test has to come
    // from the block's parameter 0.
    BOOL IsEnabled() const override { return FALSE; }
    void SetFilterEnabled(BOOL) override {}
    BOOL IsFilterEnabled() const override { return FALSE; }
    BOOL BlendOnMultipass() const override { return TRUE; }
    BOOL AtmosphereApplied() const override { return FALSE; }
    BOOL ShadowsApplied() const override { return FALSE; }
    void SetElementName(const MCHAR*) override {}
    const MCHAR* ElementName() const override { return nullptr; }
    void SetPBBitmap(PBBitmap*&) override {}
    void GetPBBitmap(PBBitmap*& holder) const override { holder = nullptr; }

    IParamBlock2* pb = nullptr;
};

// MakeAutoParamBlocks fills pb through SetReference. The result is returned as ReferenceMaker* so
// that newElement can undo exactly that conversion.
void* ElementDesc::Create(BOOL) {
    auto* e = new Element;
    MakeAutoParamBlocks(e);
    return static_cast<ReferenceMaker*>(e);
}

Element* newElement() {
    // Casting back through ReferenceMaker* reverses the conversion made in Create. Casting the
    // void* straight to Element* would be wrong wherever that base is not at offset 0.
    return static_cast<Element*>(static_cast<ReferenceMaker*>(elementDesc.Create(0)));
}

TEST(QuonRenderElement, EnabledSwitchIsParameterZero) {
    Element* e = newElement();
    EXPECT_EQ(QuonRenderElement::IsEnabled(e), TRUE);
    // The two spellings give the same answer in two types, TRUE and 1.
    EXPECT_EQ(QuonRenderElement::isEnabled(e), 1);
    QuonRenderElement::SetEnabled(e, FALSE);
    // SetEnabled writes straight into parameter 0 of the block.
    EXPECT_EQ(e->pb->GetInt(0), 0);
    EXPECT_EQ(QuonRenderElement::isEnabled(e), 0);
    e->DeleteThis();

    Element bare; // no block: nothing to set, off
    QuonRenderElement::SetEnabled(&bare, TRUE);
    EXPECT_EQ(QuonRenderElement::IsEnabled(&bare), FALSE);
    EXPECT_EQ(QuonRenderElement::IsEnabled(nullptr), FALSE);
}

TEST(QuonRenderElement, ParamDialogHoldsTheElement) {
    Element* a = newElement();
    Element* b = newElement();
    IRendParams ip;
    SFXParamDlg* dlg = QuonRenderElement::CreateParamDialog(a, &ip);
    ASSERT_NE(dlg, nullptr);
    // The dialog holds the element it was made for, takes its class ID, and can be pointed at
    // another element with SetThing.
    EXPECT_EQ(dlg->GetThing(), a);
    EXPECT_EQ(dlg->ClassID(), Class_ID(0x5e5, 0x1ce));
    dlg->SetThing(b);
    EXPECT_EQ(dlg->GetThing(), b);
    dlg->DeleteThis();
    // A null element produces no dialog.
    EXPECT_EQ(QuonRenderElement::CreateParamDialog(nullptr, &ip), nullptr);
    a->DeleteThis();
    b->DeleteThis();
}

// Counts WM_INITDIALOG messages and DeleteThis calls. DeleteThis frees nothing, so the proc can
// live on the stack.
class CountingProc : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue, IParamMap2*, HWND, UINT msg, WPARAM, LPARAM) override {
        if (msg == WM_INITDIALOG)
            ++inits;
        return TRUE;
    }
    void DeleteThis() override { ++deletes; }
    int inits = 0;
    int deletes = 0;
};

TEST(RenderParamMap, OpensFromTheModulesDialogAndCloses) {
    static int moduleTag;
    // The address of a static int serves as a distinct module handle. Dialog 42, with one control
    // of id 77, is registered under that handle.
    HINSTANCE module = reinterpret_cast<HINSTANCE>(&moduleTag);
    DialogTemplate dialog;
    dialog.width = 200;
    DialogControl text;
    text.id = 77;
    dialog.controls.push_back(text);
    ModuleResources resources(module, {}, {{42, dialog}});

    Element* e = newElement();
    CountingProc proc;
    IRendParams ip;
    IParamMap2* map =
        CreateRParamMap2(0, e->pb, &ip, module, 42, "Settings", 1, &proc, nullptr, 4000);
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->Title(), "Settings");
    EXPECT_EQ(map->Flags(), 1u);
    EXPECT_EQ(map->Category(), 4000);
    EXPECT_EQ(map->Instance(), module);
    EXPECT_EQ(map->GetParamBlock(), e->pb);
    // While it is open, the block holds the map as map 0, and creating it sent one init message.
    EXPECT_EQ(e->pb->GetMap(0), map);
    EXPECT_EQ(proc.inits, 1);
    // Destroying the map detaches it from the block and calls the proc's DeleteThis once. A null
    // map is accepted and does nothing.
    DestroyRParamMap2(map);
    EXPECT_EQ(e->pb->GetMap(0), nullptr);
    EXPECT_EQ(proc.deletes, 1);
    DestroyRParamMap2(nullptr);
    e->DeleteThis();
}

} // namespace
