#pragma once
// The matte element library's resources: its string table (description and parameter display
// names) and the About dialog, found through the module's handle.
#include "standins/host/Resources.h"

namespace maskpass {

constexpr int kDescriptionString = 1;
constexpr int kGbufOnString = 13;
constexpr int kGbufIDString = 14;
constexpr int kIsMatIDString = 19;
constexpr int kAboutDialog = 117;

const ModuleResources& maskPassResources();

} // namespace maskpass
