// The camera library's entry points.
#include "plugins/camera/CameraClassDesc.h"
#include "plugins/common/PluginEntryPoints.h"

// Exports the table's description and class count with the camera's class descriptor.
QK_PLUGIN_ENTRY_POINTS(plugintables::kQuonPhysicalCamera90.description,
                       plugintables::kQuonPhysicalCamera90.numClasses, GetCameraDesc())
