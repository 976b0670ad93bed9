// The sky library's entry points: the sun light and the sky texture.
#include "plugins/common/PluginEntryPoints.h"
#include "plugins/sky/SkyClassDescs.h"

QK_PLUGIN_ENTRY_POINTS(plugintables::kQuonSky90.description, plugintables::kQuonSky90.numClasses,
                       GetQuonSunDesc(), GetQuonSkyDesc())
