#pragma once
// The camera library's one class descriptor: "QuonPhysicalCamera", a camera in the category
// "Quon". The parameter-block descriptor registers with it when the library loads.
#include "plugins/common/PluginClassDesc.h"

class CameraClassDesc : public PluginClassDesc {
public:
    CameraClassDesc();

    // Creation by mouse: the creation mode becomes the host's command mode; 1.
    int BeginCreate(Interface* ip) override;
    // Removes the creation mode; 1.
    int EndCreate(Interface* ip) override;

protected:
    ReferenceMaker* newObject(BOOL loading) override;
    // The renderer library sees the block descriptor once, before the first block.
    void prepareParamBlocks() override;
};

// The library's static descriptor.
CameraClassDesc* GetCameraDesc();
