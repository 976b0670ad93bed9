// The material library's entry points: one class, the fast SSS material.
#include "plugins/common/PluginEntryPoints.h"
#include "plugins/fastsss/SSSClassDesc.h"

QK_PLUGIN_ENTRY_POINTS(plugintables::kQuonFastSSS90.description,
                       plugintables::kQuonFastSSS90.numClasses, GetSkeletonTexmapDesc())
