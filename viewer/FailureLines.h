#pragma once
// The standard-error line of a failed load or save, shared by the batch mode and the window:
// lumascope: cannot load "<file>": <reason>
#include <string>

#include "irradiance/IrradianceMap.h"

namespace lumascope {

// map: the map that failed (null when none could be made).
std::string loadFailureLine(const std::string& fileName, IrradianceMap* map);
std::string saveFailureLine(const std::string& fileName, IrradianceMap* map);

} // namespace lumascope
