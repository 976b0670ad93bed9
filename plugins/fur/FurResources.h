#pragma once
// The fur library's resources: its string table (description, rollout titles, parameter
// display names) and the three rollout dialogs, found through the module's handle.
#include "standins/host/Resources.h"

namespace fur {

const ModuleResources& furResources();

// String `id` of the library's table; "" when it cannot be loaded (no module handle yet).
const char* furString(int id);

} // namespace fur
