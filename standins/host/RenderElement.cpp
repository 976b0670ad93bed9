/*
 * Creates render-dialog parameter maps from the module's registered dialog resource, initialized
 * at the core interface's current time; the render dialog and old rollup arguments are ignored.
 */
#include "standins/host/RenderElement.h"

#include "standins/host/Interface.h"
#include "standins/host/Resources.h"

IParamMap2* CreateRParamMap2(MapID mapID, IParamBlock2* pb, IRendParams*, HINSTANCE hInst,
                             int dialogResource, const MCHAR* title, DWORD flags,
                             ParamMap2UserDlgProc* dlgProc, HWND, int category) {
    auto* m = new IParamMap2(mapID, pb, hInst, FindDialogResource(hInst, dialogResource), title,
                             flags, dlgProc, category);
    m->Init(GetCOREInterface()->GetTime());
    return m;
}

void DestroyRParamMap2(IParamMap2* map) {
    delete map;
}
