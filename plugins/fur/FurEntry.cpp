// The fur library's entry points; its description is string 1 of its table.
#include "plugins/common/PluginEntryPoints.h"
#include "plugins/fur/QuonFurClassDesc.h"

QK_PLUGIN_ENTRY_POINTS(loadLibraryString(1), plugintables::kQuonFur90.numClasses, GetQuonFurDesc())
