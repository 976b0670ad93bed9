#pragma once
// The sky's material-editor dialog (plugins/common/GeneratedRolloutDlg.h): a rollout generated
// from the sky's parameter block, titled "QuonSky Parameters", whose dialog procedure handles
// no message.
#include "plugins/common/GeneratedRolloutDlg.h"

class QuonSky;

class QuonSkyDlgProc final : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue, IParamMap2*, HWND, UINT, WPARAM, LPARAM) override { return FALSE; }
    void DeleteThis() override {}
};

class SkelTexParamDlg final : public GeneratedRolloutDlg<QuonSky> {
public:
    SkelTexParamDlg(QuonSky* sky, IMtlParams* imp, HWND parent);
    Class_ID ClassID() override;
};

// Opens the dialog for the sky; none when its rollout cannot be made.
ParamDlg* createSkyParamDlg(QuonSky* sky, HWND parent, IMtlParams* imp);
