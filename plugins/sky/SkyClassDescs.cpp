/*
 * Defines the class descriptors for the sun light and the sky texture. The sun's descriptor also
 * answers the daylight-class interface, runs interactive creation through the shared creation
 * mode, and makes new suns. The sky's descriptor makes skies. Each prepareParamBlocks call hands
 * that object's parameter block to the renderer library. Each descriptor is a function-local
 * static, built the first time its getter runs.
 */
#include "plugins/sky/SkyClassDescs.h"

#include <new>

#include "plugins/sky/QuonSky.h"
#include "plugins/sky/QuonSun.h"
#include "plugins/sky/SkyParamBlock.h"
#include "plugins/sky/SunCreateMode.h"
#include "plugins/sky/SunParamBlock.h"
#include "standins/host/Interface.h"

QuonSunClassDesc::QuonSunClassDesc() : PluginClassDesc(plugintables::kQuonSunClass) {}

BaseInterface* QuonSunClassDesc::GetInterface(Interface_ID id) {
    if (id == NATURAL_LIGHT_CLASS_INTERFACE_ID)
        return static_cast<INaturalLightClass*>(this);
    return PluginClassDesc::GetInterface(id);
}

int QuonSunClassDesc::BeginCreate(Interface* ip) {
    ip->PushCommandMode(&theQuonSunCreateMode());
    return 1;
}

int QuonSunClassDesc::EndCreate(Interface* ip) {
    ip->DeleteMode(&theQuonSunCreateMode());
    return 1;
}

ReferenceMaker* QuonSunClassDesc::newObject(BOOL) {
    // With std::nothrow, a failed allocation returns null instead of throwing.
    return new (std::nothrow) QuonSun;
}

void QuonSunClassDesc::prepareParamBlocks() {
    sky::prepareSunBlockDesc();
}

QuonSkyClassDesc::QuonSkyClassDesc() : PluginClassDesc(plugintables::kQuonSkyClass) {}

ReferenceMaker* QuonSkyClassDesc::newObject(BOOL) {
    return new (std::nothrow) QuonSky;
}

void QuonSkyClassDesc::prepareParamBlocks() {
    sky::prepareSkyBlockDesc();
}

QuonSunClassDesc* GetQuonSunDesc() {
    // Built on the first call. Parameter-block descriptors name it during their own static
    // initialisation, so this works whatever order translation units initialise in.
    static QuonSunClassDesc desc;
    return &desc;
}

QuonSkyClassDesc* GetQuonSkyDesc() {
    static QuonSkyClassDesc desc;
    return &desc;
}
