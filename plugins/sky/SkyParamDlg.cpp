#include "plugins/sky/SkyParamDlg.h"

#include <new>

#include "plugins/common/GeneratedRollouts.h"
#include "plugins/sky/QuonSky.h"
#include "plugins/sky/SkyClassDescs.h"

namespace {

QuonSkyDlgProc theQuonSkyDlgProc;

} // namespace

SkelTexParamDlg::SkelTexParamDlg(QuonSky* sky, IMtlParams* imp, HWND parent)
    : sky_(sky), imp_(imp) {
    if (sky_ && sky_->GetParamBlock(0))
        map_ = createMaterialEditorRollout(sky_->GetParamBlock(0), "QuonSky Parameters", imp_,
                                           parent, &theQuonSkyDlgProc);
}

Class_ID SkelTexParamDlg::ClassID() {
    return GetQuonSkyDesc()->ClassID();
}

void SkelTexParamDlg::SetThing(ReferenceTarget* m) {
    auto* sky = dynamic_cast<QuonSky*>(m);
    if (!sky)
        return;
    sky_ = sky;
    if (map_)
        map_->SetParamBlock(sky_->GetParamBlock(0));
}

ReferenceTarget* SkelTexParamDlg::GetThing() {
    return sky_;
}

void SkelTexParamDlg::DeleteThis() {
    if (map_)
        DestroyMParamMap2(map_);
    map_ = nullptr;
    delete this;
}

ParamDlg* createSkyParamDlg(QuonSky* sky, HWND parent, IMtlParams* imp) {
    auto* dlg = new (std::nothrow) SkelTexParamDlg(sky, imp, parent);
    if (dlg && !dlg->map()) {
        delete dlg;
        return nullptr;
    }
    return dlg;
}
