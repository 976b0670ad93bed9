// The sky library's entry points: the sun light and the sky texture.
#include "plugins/common/PluginEntry.h"
#include "plugins/common/PluginTables.h"
#include "plugins/sky/SkyClassDescs.h"

PLUGIN_EXPORT BOOL DllMain(HINSTANCE hinstDLL, ULONG reason, LPVOID reserved) {
    return pluginEntry(hinstDLL, reason, reserved);
}

PLUGIN_EXPORT const MCHAR* LibDescription() {
    return plugintables::kQuonSky90.description;
}

PLUGIN_EXPORT int LibNumberClasses() {
    return plugintables::kQuonSky90.numClasses;
}

PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) {
    ClassDesc* classes[] = {GetQuonSunDesc(), GetQuonSkyDesc()};
    return classDescAt(classes, 2, i);
}

PLUGIN_EXPORT ULONG LibVersion() {
    return plugintables::LIB_VERSION;
}
