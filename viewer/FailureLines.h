#pragma once
// The standard-error line of a failed load or save, shared by the batch mode and the window:
// lumascope: cannot load "<file>": <reason>
#include <string>

#include "irradiance/IrradianceMap.h"

namespace lumascope {

// map: the map that failed (null when none could be made).
std::string loadFailureLine(const std::string& fileName, IrradianceMap* map);
std::string saveFailureLine(const std::string& fileName, IrradianceMap* map);
// The samples of fileName are held but their lookup tree did not fit in memory.
std::string buildFailureLine(const std::string& fileName, const char* reason);

// The message box text of a load that answered `code` (a map that could not be made: 0 with a
// null map): the memory's when it ran out, else the unrecognised format's.
const char* loadFailureText(IrradianceMap* map, int code);

} // namespace lumascope
