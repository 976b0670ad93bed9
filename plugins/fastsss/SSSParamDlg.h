#pragma once
// The material's material-editor dialog (plugins/common/GeneratedRolloutDlg.h): the rollout
// "QuonFastSSS Parameters" generated from the material's parameter block. Its dialog procedure
// fills the algorithm combo box (control 1000, when the rollout has one) with "Naive" and "Fast"
// when the rollout opens.
//
// The classes live in the material's namespace: the sky library has a dialog class of the
// same name for its own texture.
#include "plugins/common/GeneratedRolloutDlg.h"

class SkeletonTexmap;

namespace fastsss {

// Control id of the algorithm combo box.
inline constexpr int kAlgorithmComboId = 1000;

class SkelTexDlgProc final : public ParamMap2UserDlgProc {
public:
    // WM_INITDIALOG fills the combo box; every other message is ignored (0).
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                    LPARAM lParam) override;
    void DeleteThis() override {}
};

class SkelTexParamDlg final : public GeneratedRolloutDlg<SkeletonTexmap> {
public:
    SkelTexParamDlg(SkeletonTexmap* mtl, IMtlParams* imp, HWND parent);
    Class_ID ClassID() override;
};

} // namespace fastsss

// Opens the dialog for the material; none when its rollout cannot be made.
ParamDlg* createSSSParamDlg(SkeletonTexmap* mtl, HWND parent, IMtlParams* imp);
