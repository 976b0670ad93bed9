// The camera library's entry points.
#include "plugins/camera/CameraClassDesc.h"
#include "plugins/common/PluginEntry.h"
#include "plugins/common/PluginTables.h"

PLUGIN_EXPORT BOOL DllMain(HINSTANCE hinstDLL, ULONG reason, LPVOID reserved) {
    return pluginEntry(hinstDLL, reason, reserved);
}

PLUGIN_EXPORT const MCHAR* LibDescription() {
    return plugintables::kQuonPhysicalCamera90.description;
}

PLUGIN_EXPORT int LibNumberClasses() {
    return plugintables::kQuonPhysicalCamera90.numClasses;
}

PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) {
    ClassDesc* classes[] = {GetCameraDesc()};
    return classDescAt(classes, 1, i);
}

PLUGIN_EXPORT ULONG LibVersion() {
    return plugintables::LIB_VERSION;
}
