#include "plugins/fur/QuonFurClassDesc.h"

#include <new>

#include "plugins/fur/CreateFurMode.h"
#include "plugins/fur/FurResources.h"
#include "plugins/fur/QuonFur.h"

QuonFurClassDesc::QuonFurClassDesc() : PluginClassDesc(plugintables::kQuonFurClass) {
    fur::furResources();
}

ReferenceMaker* QuonFurClassDesc::newObject(BOOL) {
    return new (std::nothrow) QuonFur;
}

BOOL QuonFurClassDesc::OkToCreate(Interface* ip) {
    return CreateFurMode::canCreate(ip);
}

int QuonFurClassDesc::BeginCreate(Interface* ip) {
    return theCreateFurMode().beginCreate(ip);
}

int QuonFurClassDesc::EndCreate(Interface* ip) {
    return theCreateFurMode().endCreate(ip);
}

QuonFurClassDesc* GetQuonFurDesc() {
    // Made on first use, so the parameter-block descriptors, which register with it during
    // static initialisation, always find it constructed.
    static QuonFurClassDesc furDesc;
    return &furDesc;
}
