/*
 * Runs the fur library's entry function at most once per process, attaching with the module that
 * holds the fur resources.
 */
#include "tests/plugins/fur/FurTestCommon.h"

#include "plugins/common/PluginEntry.h"
#include "plugins/fur/FurResources.h"

namespace furtest {

void enterFurLibrary() {
    static bool entered = false;
    if (entered)
        return;
    entered = true;
    pluginEntry(fur::furResources().Module(), DLL_PROCESS_ATTACH, nullptr);
}

} // namespace furtest
