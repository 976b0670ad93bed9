#pragma once
// The camera library entered once a test process, as the host enters the module it loads, so
// the library's string table and dialogs are found through its module handle.
#include "plugins/camera/CameraResources.h"
#include "plugins/common/PluginEntry.h"

inline void enterCameraLibrary() {
    static const bool entered =
        (pluginEntry(camera::cameraResources().Module(), DLL_PROCESS_ATTACH, nullptr), true);
    (void)entered;
}
