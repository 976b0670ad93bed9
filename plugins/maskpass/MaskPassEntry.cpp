// The matte element library's entry points; its description is string 1 of its table.
#include "plugins/common/PluginEntryPoints.h"
#include "plugins/maskpass/MaskPassClassDesc.h"

QK_PLUGIN_ENTRY_POINTS(loadLibraryString(1), plugintables::kMaskPass90.numClasses,
                       GetMaskPassDesc())
