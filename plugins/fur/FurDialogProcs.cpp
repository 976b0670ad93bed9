/*
 * Dialog procedures for the fur rollouts are kept as two global instances. They share one rule
 * that enables the Parameters controls from the block's values at a given time.
 */
#include "plugins/fur/FurDialogProcs.h"

#include "plugins/fur/FurParamBlocks.h"
#include "plugins/fur/QuonFur.h"
#include "standins/host/FakeWindow.h"
#include "standins/host/Interface.h"

QuonFurDlgProc theQuonFurDlgProc;
QuonFurDlgProc_Viewport theQuonFurDlgProc_Viewport;

namespace fur {

void applyParamsEnabling(IParamMap2* map, TimeValue t) {
    if (!map || !map->GetParamBlock())
        return;
    IParamBlock2* pb = map->GetParamBlock();
    HWND dialog = map->GetHWnd();

    const BOOL areaOn = pb->GetInt(distribution, t) != 0;
    map->Enable(perFace, !areaOn);
    map->Enable(perArea, areaOn);
    map->Enable(referenceFrame, areaOn);
    // The labels are plain dialog items rather than parameters, so they are switched through the
    // window handle next to the map's own controls.
    EnableWindow(GetDlgItem(dialog, kRefFrameLabel), areaOn);

    map->Enable(materialID, pb->GetInt(placement, t) == kByMaterialID);

    const BOOL wOn = pb->GetInt(generateWcoord, t) != 0;
    map->Enable(wChannel, wOn);
    EnableWindow(GetDlgItem(dialog, kChannelLabel), wOn);
}

} // namespace fur

INT_PTR QuonFurDlgProc::DlgProc(TimeValue t, IParamMap2* map, HWND, UINT msg, WPARAM, LPARAM) {
    if (msg == WM_INITDIALOG && fur_)
        fur::applyParamsEnabling(map, t);
    return FALSE;
}

INT_PTR QuonFurDlgProc_Viewport::DlgProc(TimeValue, IParamMap2*, HWND, UINT msg, WPARAM wParam,
                                         LPARAM) {
    if (msg == WM_COMMAND && LOWORD(wParam) == fur::kManualUpdateButton && fur_) {
        // The preview is rebuilt first, so the change notice that follows reaches the dependents
        // only after the new preview exists. That notice covers all time and all parts.
        fur_->updatePreview(GetCOREInterface()->GetTime(), true);
        fur_->NotifyDependents(FOREVER, PART_ALL, REFMSG_CHANGE, NOTIFY_ALL, TRUE);
    }
    return 0;
}
