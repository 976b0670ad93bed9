// The entry points of the image reader library: its own entry function and the five exports.
// Everything else in the module is hidden.
#include "plugins/common/PluginTables.h"
#include "plugins/rawimage/BMPClassDesc.h"

#define QUONRAW_EXPORT extern "C" __attribute__((visibility("default")))

QUONRAW_EXPORT BOOL DllMain(HINSTANCE module, ULONG reason, LPVOID /*reserved*/) {
    return quonraw::entry(module, reason);
}

QUONRAW_EXPORT const MCHAR* LibDescription() {
    return plugintables::kQuonRaw90.description;
}

QUONRAW_EXPORT int LibNumberClasses() {
    return plugintables::kQuonRaw90.numClasses;
}

QUONRAW_EXPORT ClassDesc* LibClassDesc(int index) {
    return index == 0 ? GetBMPClassDesc() : nullptr;
}

QUONRAW_EXPORT ULONG LibVersion() {
    return plugintables::LIB_VERSION;
}

// The host may defer loading the library until it first needs it.
QUONRAW_EXPORT int CanAutoDefer() {
    return 1;
}
