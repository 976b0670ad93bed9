#pragma once
// The plug-ins' name for the renderer's interface registry: a plug-in class that the renderer
// queries for optional faces derives from PluginBase (see platform/qrender/InterfaceRegistry.h).
#include "platform/qrender/InterfaceRegistry.h"
