#pragma once
// The sky's material-editor dialog: a rollout generated from the sky's parameter block, titled
// "QuonSky Parameters", whose dialog procedure handles no message. Handing it another sky
// gives the rollout that sky's block.
#include "platform/host/IParamMap2.h"
#include "platform/host/ParamDlg.h"

class QuonSky;

class QuonSkyDlgProc final : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue, IParamMap2*, HWND, UINT, WPARAM, LPARAM) override { return FALSE; }
    void DeleteThis() override {}
};

class SkelTexParamDlg final : public ParamDlg {
public:
    SkelTexParamDlg(QuonSky* sky, IMtlParams* imp, HWND parent);
    Class_ID ClassID() override;
    void SetThing(ReferenceTarget* m) override;
    ReferenceTarget* GetThing() override;
    // Destroys the rollout and the dialog.
    void DeleteThis() override;

    IParamMap2* map() const { return map_; }

private:
    QuonSky* sky_;
    IMtlParams* imp_;
    IParamMap2* map_ = nullptr;
};

// Opens the dialog for the sky; none when its rollout cannot be made.
ParamDlg* createSkyParamDlg(QuonSky* sky, HWND parent, IMtlParams* imp);
