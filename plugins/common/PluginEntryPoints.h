#pragma once
// The exports of a plug-in library, written once so that every library's entry file reads the
// same: the entry function (pluginEntry), the description, the number of classes the library's
// table gives, the class list (NULL outside it) and the version. A library's entry file is:
//
//   QK_PLUGIN_ENTRY_POINTS(plugintables::kQuonSky90.description,
//                          plugintables::kQuonSky90.numClasses, GetQuonSunDesc(),
//                          GetQuonSkyDesc())
#include <iterator>

#include "plugins/common/PluginEntry.h"
#include "plugins/common/PluginTables.h"

#define QK_PLUGIN_ENTRY_POINTS(description, numClasses, ...)                                       \
    PLUGIN_EXPORT BOOL DllMain(HINSTANCE hinstDLL, ULONG reason, LPVOID reserved) {                \
        return pluginEntry(hinstDLL, reason, reserved);                                            \
    }                                                                                              \
    PLUGIN_EXPORT const MCHAR* LibDescription() {                                                  \
        return description;                                                                        \
    }                                                                                              \
    PLUGIN_EXPORT int LibNumberClasses() {                                                         \
        return numClasses;                                                                         \
    }                                                                                              \
    PLUGIN_EXPORT ClassDesc* LibClassDesc(int i) {                                                 \
        ClassDesc* classes[] = {__VA_ARGS__};                                                      \
        return classDescAt(classes, int(std::size(classes)), i);                                   \
    }                                                                                              \
    PLUGIN_EXPORT ULONG LibVersion() {                                                             \
        return plugintables::LIB_VERSION;                                                          \
    }
