#pragma once
// Render elements: extra output images (mattes, passes) that a renderer fills while it renders.
// A render element is a special effect of super class RENDER_ELEMENT_CLASS_ID whose settings
// (enabled, filtering, atmosphere, shadows, name and output bitmap) the host reads and writes
// through the operations below; its rollouts in the render dialog come from
// CreateParamDialog.
//
// Bitmap parameters (TYPE_BITMAP) hold a PBBitmap: the bitmap's holder, with the loaded
// bitmap once there is one.
#include "standins/host/IParamMap2.h"
#include "standins/host/PBBitmap.h"
#include "standins/host/Reference.h"

// A loaded image.
class Bitmap {
public:
    virtual ~Bitmap() = default;
};

// The render dialog's side of a rollout (nothing the stand-in needs to show).
class IRendParams {
public:
    virtual ~IRendParams() = default;
};

// The rollouts of an effect in the render dialog, as one object the host deletes with
// DeleteThis.
class SFXParamDlg {
public:
    virtual ~SFXParamDlg() = default;
    virtual BaseInterface* GetInterface(Interface_ID) { return nullptr; }
    virtual Class_ID ClassID() = 0;
    // The effect the rollouts show.
    virtual void SetThing(ReferenceTarget* m) = 0;
    virtual ReferenceTarget* GetThing() = 0;
    virtual void SetTime(TimeValue) {}
    virtual void DeleteThis() = 0;
    virtual INT_PTR Execute(int, ULONG_PTR, ULONG_PTR, ULONG_PTR) { return 0; }
    virtual void InvalidateUI() {}
};

class SpecialFX : public ReferenceTarget {
public:
    // The effect's name as the host lists it.
    virtual TSTR GetName() { return name; }

    // The host's own record of the effect's name.
    TSTR name;
};

class IRenderElement : public SpecialFX {
public:
    SClass_ID SuperClassID() override { return RENDER_ELEMENT_CLASS_ID; }

    virtual void SetEnabled(BOOL enabled) = 0;
    virtual BOOL IsEnabled() const = 0;
    virtual void SetFilterEnabled(BOOL filterEnabled) = 0;
    virtual BOOL IsFilterEnabled() const = 0;
    virtual BOOL BlendOnMultipass() const = 0;
    virtual BOOL AtmosphereApplied() const = 0;
    virtual BOOL ShadowsApplied() const = 0;
    virtual void SetElementName(const MCHAR* newName) = 0;
    virtual const MCHAR* ElementName() const = 0;
    virtual void SetPBBitmap(PBBitmap*& pPBBitmap) = 0;
    virtual void GetPBBitmap(PBBitmap*& pPBBitmap) const = 0;

    // The element's rollouts in the render dialog; none by default.
    virtual SFXParamDlg* CreateParamDialog(IRendParams*) { return nullptr; }
};

// The base of the host's render elements that a renderer fills.
class MaxRenderElement : public IRenderElement {};

// A rollout of the render dialog showing one parameter block, opened from the module's dialog
// resource (the user procedure gets WM_INITDIALOG at the interface's current time); Destroy...
// closes it.
IParamMap2* CreateRParamMap2(MapID mapID, IParamBlock2* pb, IRendParams* ip, HINSTANCE hInst,
                             int dialogResource, const MCHAR* title, DWORD flags,
                             ParamMap2UserDlgProc* dlgProc, HWND hOldRollup, int category);
void DestroyRParamMap2(IParamMap2* map);
