#pragma once
// A material (super class 0xC00): shading at a host shade context, the plain colours the
// viewports and the host's own shading ask for, the material editor's parameter dialog, and
// the notifications around a render. Included by MtlBase.h after the MtlBase part.
#include "standins/host/Color.h"
#include "standins/host/MtlBase.h"
#include "standins/host/WinTypes.h"

class IMtlParams;
class ParamDlg;
class ShadeContext;

class Mtl : public MtlBase {
public:
    SClass_ID SuperClassID() override { return MATERIAL_CLASS_ID; }

    // Writes the material's colour and transparency at the point into sc.out. The base
    // leaves the output as it is.
    virtual void Shade(ShadeContext&) {}

    // Plain colours (sub-material mtlNum, the back face when backFace); black in the base.
    virtual Color GetAmbient(int /*mtlNum*/ = 0, BOOL /*backFace*/ = FALSE) {
        return Color(0.0f, 0.0f, 0.0f);
    }
    virtual Color GetDiffuse(int /*mtlNum*/ = 0, BOOL /*backFace*/ = FALSE) {
        return Color(0.0f, 0.0f, 0.0f);
    }
    virtual Color GetSpecular(int /*mtlNum*/ = 0, BOOL /*backFace*/ = FALSE) {
        return Color(0.0f, 0.0f, 0.0f);
    }
    // The colour setters of the material editor's swatches; the base keeps nothing.
    virtual void SetAmbient(Color, TimeValue) {}
    virtual void SetDiffuse(Color, TimeValue) {}
    virtual void SetSpecular(Color, TimeValue) {}

    // The material editor's dialog for this material (hwMtlEdit: the editor's window); the
    // editor destroys it through DeleteThis. None in the base.
    virtual ParamDlg* CreateParamDlg(HWND /*hwMtlEdit*/, IMtlParams* /*imp*/) { return nullptr; }

    // Told before and after a render that uses the material (flags: the host's render-begin
    // bits). Nonzero: handled.
    virtual int RenderBegin(TimeValue /*t*/, ULONG /*flags*/ = 0) { return 1; }
    virtual int RenderEnd(TimeValue /*t*/) { return 1; }
};
