#pragma once
// The render-dialog rollouts of an element: an About rollout of the element's own and the
// element rollout that the renderer makes, held as one dialog the host deletes.
#include "standins/host/RenderElement.h"

class MultiElementParamDlg : public SFXParamDlg {
public:
    // The element's class id and the element; the About map and the renderer's element dialog
    // are owned from here on (either may be none).
    MultiElementParamDlg(Class_ID classID, ReferenceTarget* element, IRendParams* ip,
                         IParamMap2* aboutMap, SFXParamDlg* elementDlg);

    BaseInterface* GetInterface(Interface_ID) override { return nullptr; }
    Class_ID ClassID() override { return classID_; }
    // Stores the element and hands it to the element dialog.
    void SetThing(ReferenceTarget* m) override;
    ReferenceTarget* GetThing() override { return element_; }
    void SetTime(TimeValue) override {}
    // The element dialog's DeleteThis, then the About map is closed, then the holder goes.
    void DeleteThis() override;
    INT_PTR Execute(int, ULONG_PTR, ULONG_PTR, ULONG_PTR) override { return 0; }
    void InvalidateUI() override {}

    IParamMap2* aboutMap() const { return aboutMap_; }
    SFXParamDlg* elementDialog() const { return elementDlg_; }
    IRendParams* rendParams() const { return ip_; }

private:
    ~MultiElementParamDlg() override = default;

    Class_ID classID_;
    ReferenceTarget* element_;
    IRendParams* ip_;
    IParamMap2* aboutMap_;
    void* unused_ = nullptr;
    SFXParamDlg* elementDlg_;
};
