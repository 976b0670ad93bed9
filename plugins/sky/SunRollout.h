#pragma once
// The sun's command-panel rollout: generated from its parameter block, titled
// "QuonSun Parameters", with the extra "Exclude..." button, whose click opens the host's
// exclusion-list dialog for the sun's list.
#include "standins/host/IParamMap2.h"

class QuonSun;

inline constexpr int kSunExcludeButton = 116;

class QuonSunDlgProc final : public ParamMap2UserDlgProc {
public:
    INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                    LPARAM lParam) override;
    void DeleteThis() override {}
    void setSun(QuonSun* sun) { sun_ = sun; }
    QuonSun* sun() const { return sun_; }

private:
    QuonSun* sun_ = nullptr;
};

QuonSunDlgProc& theQuonSunDlgProc();
