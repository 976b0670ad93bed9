/*
 * Makes objects for a descriptor in a fixed order: the object, then descriptor preparation, then
 * its automatic blocks. HInstance follows the row's flag.
 */
#include "plugins/common/PluginClassDesc.h"

#include "plugins/common/PluginEntry.h"
#include "standins/host/Reference.h"

void* PluginClassDesc::Create(BOOL loading) {
    ReferenceMaker* object = newObject(loading);
    if (!object)
        return nullptr;
    prepareParamBlocks();
    MakeAutoParamBlocks(object);
    return object;
}

HINSTANCE PluginClassDesc::HInstance() {
    return row_.answersHInstance ? hInstance : nullptr;
}
