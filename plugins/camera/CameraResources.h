#pragma once
// The camera library's resources: its string table (rollout titles and the entries of its
// drop-down lists) and the four rollout dialogs, found through the module's handle.
#include "standins/host/Resources.h"

namespace camera {

// Dialog resources of the four rollouts and the string ids of their titles.
inline constexpr int kBasicDialog = 101;
inline constexpr int kBokehDialog = 102;
inline constexpr int kSamplingDialog = 103;
inline constexpr int kMiscDialog = 104;
inline constexpr int kBasicTitle = 1;
inline constexpr int kBokehTitle = 5;
inline constexpr int kSamplingTitle = 6;
inline constexpr int kMiscTitle = 9;

// Controls the dialog procedure and the enabling rules name beyond the parameters' own.
inline constexpr int kTargetedLabel = 1006;
inline constexpr int kTargetDistanceLabel = 1020;
inline constexpr int kShutterSpeedLabel = 1033;
inline constexpr int kShutterAngleLabel = 1037;
inline constexpr int kLatencyLabel = 1040;
inline constexpr int kShutterOffsetLabel = 1046;
inline constexpr int kGuessShiftButton = 1075;

const ModuleResources& cameraResources();

// String `id` of the library's table; "" when it cannot be loaded (no module handle yet).
const char* cameraString(int id);

} // namespace camera
