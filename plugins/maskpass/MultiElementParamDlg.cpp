/*
 * Keeps the element and its element dialog in step through SetThing, and destroys itself only
 * through DeleteThis, since the destructor is private; a missing About map or element dialog is
 * simply skipped there.
 */
#include "plugins/maskpass/MultiElementParamDlg.h"

MultiElementParamDlg::MultiElementParamDlg(Class_ID classID, ReferenceTarget* element,
                                           IRendParams* ip, IParamMap2* aboutMap,
                                           SFXParamDlg* elementDlg)
    : classID_(classID), element_(element), ip_(ip), aboutMap_(aboutMap), elementDlg_(elementDlg) {
    (void)unused_;
}

void MultiElementParamDlg::SetThing(ReferenceTarget* m) {
    element_ = m;
    if (elementDlg_)
        elementDlg_->SetThing(m);
}

void MultiElementParamDlg::DeleteThis() {
    if (elementDlg_)
        elementDlg_->DeleteThis();
    elementDlg_ = nullptr;
    if (aboutMap_)
        DestroyRParamMap2(aboutMap_);
    aboutMap_ = nullptr;
    delete this;
}
