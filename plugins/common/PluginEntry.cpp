/*
 * Each library keeps its module handle, control-init flag, string buffer and control-id counter as
 * file globals. The entry functions set these globals, and the string loader and id counter read
 * them.
 */
#include "plugins/common/PluginEntry.h"

#include "standins/host/Controls.h"
#include "standins/host/Resources.h"

HINSTANCE hInstance = nullptr;
int controlsInit = 0;

namespace {

MCHAR stringBuffer[256];
int controlCounter = 100;

} // namespace

BOOL pluginEntry(HINSTANCE hinstDLL, ULONG, LPVOID) {
    hInstance = hinstDLL;
    // The flag limits control initialisation to the first call, although the handle is stored on
    // every call.
    if (!controlsInit) {
        controlsInit = 1;
        InitCustomControls(hInstance);
        InitCommonControls();
    }
    return TRUE;
}

BOOL imageReaderEntry(HINSTANCE hinstDLL, ULONG reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        // A second attach while a handle is held fails and keeps the first handle.
        if (hInstance)
            return FALSE;
        hInstance = hinstDLL;
        return TRUE;
    }
    if (reason == DLL_PROCESS_DETACH)
        hInstance = nullptr;
    return TRUE;
}

const MCHAR* loadLibraryString(int id) {
    if (!hInstance || id < 0)
        return nullptr;
    if (LoadString(hInstance, static_cast<UINT>(id), stringBuffer,
                   static_cast<int>(sizeof stringBuffer)) <= 0)
        return nullptr;
    return stringBuffer;
}

ClassDesc* classDescAt(ClassDesc* const* classes, int count, int i) {
    if (!classes || i < 0 || i >= count)
        return nullptr;
    return classes[i];
}

int nextControlID() {
    // Post-increment: the first call returns 100, the next 101.
    return controlCounter++;
}
