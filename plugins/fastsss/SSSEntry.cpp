// The material library's entry points: one class, the fast SSS material.
#include "plugins/common/PluginEntry.h"
#include "plugins/common/PluginTables.h"
#include "plugins/fastsss/SSSClassDesc.h"

PLUGIN_EXPORT BOOL DllMain(HINSTANCE hinstDLL, ULONG reason, LPVOID reserved) {
    return pluginEntry(hinstDLL, reason, reserved);
}

PLUGIN_EXPORT const MCHAR* LibDescription() {
    return plugintables::kQuonFastSSS90.description;
}

PLUGIN_EXPORT int LibNumberClasses() {
    return plugintables::kQuonFastSSS90.numClasses;
}

PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) {
    ClassDesc* classes[] = {GetSkeletonTexmapDesc()};
    return classDescAt(classes, 1, i);
}

PLUGIN_EXPORT ULONG LibVersion() {
    return plugintables::LIB_VERSION;
}
