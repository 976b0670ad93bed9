/*
 * Builds the sun's command-panel rollout and handles its Exclude button. One shared dialog
 * procedure serves all suns: BeginEditParams points it at the sun being edited, and EndEditParams
 * or the sun's destructor clears it. The destructor also clears the shared creation callback, so
 * neither static keeps a sun that has been deleted.
 */
#include "plugins/sky/SunRollout.h"

#include "plugins/common/GeneratedRollouts.h"
#include "plugins/sky/QuonSun.h"
#include "plugins/sky/SunCreateCallback.h"
#include "standins/host/DialogTemplate.h"

QuonSunDlgProc& theQuonSunDlgProc() {
    static QuonSunDlgProc proc;
    return proc;
}

INT_PTR QuonSunDlgProc::DlgProc(TimeValue, IParamMap2*, HWND, UINT msg, WPARAM wParam, LPARAM) {
    // The click does nothing while no sun is bound.
    if (msg == WM_COMMAND && LOWORD(wParam) == kSunExcludeButton && HIWORD(wParam) == BN_CLICKED &&
        sun_) {
        DoExclusionListDialog(&sun_->GetExclusionList());
        return TRUE;
    }
    return FALSE;
}

QuonSun::~QuonSun() {
    if (theQuonSunDlgProc().sun() == this)
        theQuonSunDlgProc().setSun(nullptr);
    // The creation callback must not keep a sun that is gone.
    if (theQuonSunCreateMouseCallback().sun() == this)
        theQuonSunCreateMouseCallback().setSun(nullptr);
}

void QuonSun::BeginEditParams(IObjParam* ip, ULONG, Animatable*) {
    // Makes at most one map per sun, and none when there is no parameter block.
    if (map_ || !pblock_)
        return;
    DialogControl exclude;
    exclude.id = kSunExcludeButton;
    exclude.kind = DialogControlKind::Button;
    exclude.text = "Exclude...";
    // Bound before the rollout is created, so messages sent while it opens already find the sun.
    theQuonSunDlgProc().setSun(this);
    map_ = createCommandPanelRollout(pblock_, "QuonSun Parameters", ip, &theQuonSunDlgProc(),
                                     &exclude, 1);
}

void QuonSun::EndEditParams(IObjParam*, ULONG, Animatable*) {
    if (map_)
        DestroyCPParamMap2(map_);
    map_ = nullptr;
    // Cleared only when still bound to this sun, since another sun may have been bound in the
    // meantime.
    if (theQuonSunDlgProc().sun() == this)
        theQuonSunDlgProc().setSun(nullptr);
}
