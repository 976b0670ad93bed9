#include "plugins/fastsss/SSSParamDlg.h"

#include <new>

#include "platform/host/FakeWindow.h"
#include "plugins/common/GeneratedRollouts.h"
#include "plugins/fastsss/SSSClassDesc.h"
#include "plugins/fastsss/SkeletonTexmap.h"

namespace fastsss {

namespace {

SkelTexDlgProc theSkelTexDlgProc;

void fillAlgorithmCombo(HWND dialog) {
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
    : mtl_(mtl), imp_(imp) {
    if (mtl_ && mtl_->GetParamBlock(0))
        map_ = createMaterialEditorRollout(mtl_->GetParamBlock(0), "QuonFastSSS Parameters", imp_,
                                           parent, &theSkelTexDlgProc);
}

Class_ID SkelTexParamDlg::ClassID() {
    return GetSkeletonTexmapDesc()->ClassID();
}

void SkelTexParamDlg::SetThing(ReferenceTarget* m) {
    auto* mtl = dynamic_cast<SkeletonTexmap*>(m);
    if (!mtl)
        return;
    mtl_ = mtl;
    if (map_)
        map_->SetParamBlock(mtl_->GetParamBlock(0));
}

ReferenceTarget* SkelTexParamDlg::GetThing() {
    return mtl_;
}

void SkelTexParamDlg::DeleteThis() {
    if (map_)
        DestroyMParamMap2(map_);
    map_ = nullptr;
    delete this;
}

} // namespace fastsss

ParamDlg* createSSSParamDlg(SkeletonTexmap* mtl, HWND parent, IMtlParams* imp) {
    auto* dlg = new (std::nothrow) fastsss::SkelTexParamDlg(mtl, imp, parent);
    if (dlg && !dlg->map()) {
        delete dlg;
        return nullptr;
    }
    return dlg;
}
