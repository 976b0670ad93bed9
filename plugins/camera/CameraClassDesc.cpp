#include "plugins/camera/CameraClassDesc.h"

#include <new>

#include "plugins/camera/CameraCreateMode.h"
#include "plugins/camera/CameraParamBlock.h"
#include "plugins/camera/CameraResources.h"
#include "plugins/camera/QuonCameraObject.h"
#include "standins/host/Interface.h"

CameraClassDesc::CameraClassDesc() : PluginClassDesc(plugintables::kCameraClass) {
    camera::cameraResources();
}

ReferenceMaker* CameraClassDesc::newObject(BOOL) {
    return new (std::nothrow) QuonCamera;
}

void CameraClassDesc::prepareParamBlocks() {
    camera::prepareCameraBlockDesc();
}

int CameraClassDesc::BeginCreate(Interface* ip) {
    ip->PushCommandMode(&theQuonCameraCreateMode());
    return 1;
}

int CameraClassDesc::EndCreate(Interface* ip) {
    ip->DeleteMode(&theQuonCameraCreateMode());
    return 1;
}

CameraClassDesc* GetCameraDesc() {
    // Made on first use, so the block descriptor, which registers with it during static
    // initialisation, always finds it constructed.
    static CameraClassDesc cameraDesc;
    return &cameraDesc;
}
