#pragma once
// The camera's one parameter block, "QuonPhysicalCamera Parameters": forty parameters (their
// numbers are QUtils::CameraParamId, plugins/camera/CameraSource.h), made automatically into
// reference 0 and shown in four rollouts (map 0 basic, 1 bokeh, 2 sampling, 3 miscellaneous),
// which the camera opens itself. The white-balance presets live here too.
#include "standins/host/Color.h"
#include "standins/host/ParamBlockDesc2.h"

class IParamMap2;
class ParamMap2UserDlgProc;

namespace camera {

inline constexpr BlockID kCameraBlockId = 0;
inline constexpr int kNumRollouts = 4;

// The block's descriptor, handed to the renderer library's initPBlockDesc before the first
// block is made (prepareCameraBlockDesc).
ParamBlockDesc2& cameraBlockDesc();
void prepareCameraBlockDesc();

// Dialog resource, title string and user dialog procedure (or none) of rollout `map`.
struct CameraRollout {
    int dialog;
    int title;
    ParamMap2UserDlgProc* proc;
};
CameraRollout cameraRollout(int map);

// The colour of white-balance preset i (0 "Custom", 1 "Neutral", 2 "Daylight"); false outside
// the table.
inline constexpr int kNumWhiteBalancePresets = 3;
bool whiteBalancePreset(int i, Color& out);

} // namespace camera
