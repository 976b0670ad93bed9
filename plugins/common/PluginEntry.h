#pragma once
// The entry skeleton every plug-in library shares: the module handle the entry function keeps,
// the entry functions, the string loader behind LibDescription, the class list behind
// LibClassDesc and the library's counter of generated control ids.
//
// Each library links this code once, so every library has its own handle, once-flag, text
// buffer and counter. A library's entry file defines the exports with PLUGIN_EXPORT:
//
//   PLUGIN_EXPORT BOOL DllMain(HINSTANCE h, ULONG reason, LPVOID r) {
//       return pluginEntry(h, reason, r);
//   }
//   PLUGIN_EXPORT const MCHAR* LibDescription() { return loadLibraryString(1); }
//   PLUGIN_EXPORT int LibNumberClasses() { return 1; }
//   PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) { return classDescAt(classes, 1, i); }
//   PLUGIN_EXPORT ULONG LibVersion() { return plugintables::LIB_VERSION; }
#include "standins/host/ClassDesc.h"
#include "standins/host/WinTypes.h"

// The exports of a library: C names, visible outside the module (everything else is hidden).
#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

// The module handle stored by the entry function; none before its first call.
extern HINSTANCE hInstance;
// Set by the first call of pluginEntry: the controls are initialised once.
extern int controlsInit;

// Entry function of the libraries that initialise controls: on every call, whatever the reason,
// it stores the module handle; on the first call it also initialises the host's custom
// controls (with the handle) and the common controls. Always TRUE.
BOOL pluginEntry(HINSTANCE hinstDLL, ULONG reason, LPVOID reserved);

// Entry function of the image reader: process attach stores the handle (FALSE, handle kept,
// when one is stored already); process detach clears it; other reasons only answer TRUE. No
// controls are initialised.
BOOL imageReaderEntry(HINSTANCE hinstDLL, ULONG reason, LPVOID reserved);

// String id of the library's string table, loaded into the library's one text buffer of 256
// characters. Every load overwrites the buffer, so the text is valid until the next load.
// NULL when the module handle is not set or the string cannot be loaded.
const MCHAR* loadLibraryString(int id);

// Entry i of a library's class list; NULL for any index outside it.
ClassDesc* classDescAt(ClassDesc* const* classes, int count, int i);

// The library's next id for a control of a generated rollout: 100, 101, ... from the load on.
int nextControlID();
