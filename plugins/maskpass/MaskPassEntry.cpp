// The matte element library's entry points.
#include "plugins/common/PluginEntry.h"
#include "plugins/common/PluginTables.h"
#include "plugins/maskpass/MaskPassClassDesc.h"

PLUGIN_EXPORT BOOL DllMain(HINSTANCE hinstDLL, ULONG reason, LPVOID reserved) {
    return pluginEntry(hinstDLL, reason, reserved);
}

PLUGIN_EXPORT const MCHAR* LibDescription() {
    return loadLibraryString(1);
}

PLUGIN_EXPORT int LibNumberClasses() {
    return plugintables::kMaskPass90.numClasses;
}

PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) {
    ClassDesc* classes[] = {GetMaskPassDesc()};
    return classDescAt(classes, 1, i);
}

PLUGIN_EXPORT ULONG LibVersion() {
    return plugintables::LIB_VERSION;
}
