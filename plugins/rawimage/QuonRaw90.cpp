// The entry points of the image reader library: its own entry function and the five exports.
// Everything else in the module is hidden.
#include "plugins/common/PluginEntry.h"
#include "plugins/common/PluginTables.h"
#include "plugins/rawimage/BMPClassDesc.h"

PLUGIN_EXPORT BOOL DllMain(HINSTANCE module, ULONG reason, LPVOID /*reserved*/) {
    return quonraw::entry(module, reason);
}

PLUGIN_EXPORT const MCHAR* LibDescription() {
    return plugintables::kQuonRaw90.description;
}

PLUGIN_EXPORT int LibNumberClasses() {
    return plugintables::kQuonRaw90.numClasses;
}

PLUGIN_EXPORT ClassDesc* LibClassDesc(int index) {
    return index == 0 ? GetBMPClassDesc() : nullptr;
}

PLUGIN_EXPORT ULONG LibVersion() {
    return plugintables::LIB_VERSION;
}

// The host may defer loading the library until it first needs it.
PLUGIN_EXPORT int CanAutoDefer() {
    return 1;
}
