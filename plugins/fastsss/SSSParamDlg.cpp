/*
 * Builds the material's rollout dialog on the generated-rollout base and fills the algorithm combo
 * box when the dialog opens. A single static dialog procedure serves every dialog.
 */
#include "plugins/fastsss/SSSParamDlg.h"

#include "plugins/fastsss/SSSClassDesc.h"
#include "plugins/fastsss/SkeletonTexmap.h"
#include "standins/host/FakeWindow.h"

namespace fastsss {

namespace {

// One static procedure is shared by all dialogs; its DeleteThis does nothing, so a host call to it
// frees nothing.
SkelTexDlgProc theSkelTexDlgProc;

void fillAlgorithmCombo(HWND dialog) {
    // Naive is appended before Fast, matching kAlgorithmNaive 0 and kAlgorithmFast 1 as long as
    // the combo keeps insertion order.
    SendDlgItemMessage(dialog, kAlgorithmComboId, CB_ADDSTRING, 0, LPARAM("Naive"));
    SendDlgItemMessage(dialog, kAlgorithmComboId, CB_ADDSTRING, 0, LPARAM("Fast"));
}

} // namespace

INT_PTR SkelTexDlgProc::DlgProc(TimeValue, IParamMap2*, HWND hWnd, UINT msg, WPARAM, LPARAM) {
    if (msg != WM_INITDIALOG)
        return 0;
    fillAlgorithmCombo(hWnd);
    return 0;
}

SkelTexParamDlg::SkelTexParamDlg(SkeletonTexmap* mtl, IMtlParams* imp, HWND parent)
    : GeneratedRolloutDlg(mtl, imp, parent, "QuonFastSSS Parameters", &theSkelTexDlgProc) {}

Class_ID SkelTexParamDlg::ClassID() {
    return GetSkeletonTexmapDesc()->ClassID();
}

} // namespace fastsss

ParamDlg* createSSSParamDlg(SkeletonTexmap* mtl, HWND parent, IMtlParams* imp) {
    return fastsss::SkelTexParamDlg::open<fastsss::SkelTexParamDlg>(mtl, imp, parent);
}
