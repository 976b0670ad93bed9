#include "plugins/fur/QuonFurClassDesc.h"

#include <new>

#include "plugins/fur/QuonFur.h"

namespace {
QuonFurClassDesc furDesc;
} // namespace

QuonFurClassDesc::QuonFurClassDesc() : PluginClassDesc(plugintables::kQuonFurClass) {}

ReferenceMaker* QuonFurClassDesc::newObject(BOOL) {
    return new (std::nothrow) QuonFur;
}

QuonFurClassDesc* GetQuonFurDesc() {
    return &furDesc;
}
