#pragma once
// The user dialog procedures of the fur's Parameters and Viewport display rollouts, and the
// rules by which the Parameters rollout enables its controls:
//   - per area distribution enables perArea, referenceFrame and the "Ref. frame" label and
//     disables perFace; per face does the reverse;
//   - materialID is enabled only for placement by material ID;
//   - wChannel and the "Channel" label are enabled only while generateWcoord is on.
// Both procedures are static objects that hold the fur object whose rollouts are open.
#include "standins/host/IParamMap2.h"

class QuonFur;

namespace fur {

// Applies the three rules to a Parameters rollout with the values of its block at t.
void applyParamsEnabling(IParamMap2* map, TimeValue t);

} // namespace fur

class QuonFurDlgProc : public ParamMap2UserDlgProc {
public:
    // On WM_INITDIALOG, while it holds an object, applies the enabling rules at t. Answers
    // FALSE to every message.
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                    LPARAM lParam) override;
    void DeleteThis() override {}

    void setFur(QuonFur* f) { fur_ = f; }
    QuonFur* fur() const { return fur_; }

private:
    QuonFur* fur_ = nullptr;
};

class QuonFurDlgProc_Viewport : public ParamMap2UserDlgProc {
public:
    // "Manual update" (a command from button 1052), while it holds an object: rebuilds the
    // preview at the host's current time, then tells the object's dependents of a change.
    // Answers 0 to every message.
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                    LPARAM lParam) override;
    void DeleteThis() override {}

    void setFur(QuonFur* f) { fur_ = f; }
    QuonFur* fur() const { return fur_; }

private:
    QuonFur* fur_ = nullptr;
};

extern QuonFurDlgProc theQuonFurDlgProc;
extern QuonFurDlgProc_Viewport theQuonFurDlgProc_Viewport;
