#pragma once
// The fur library's one class descriptor: "QuonFur", a geometric object in the category
// "Quon". Its three parameter-block descriptors (plugins/fur/FurParamBlocks.h) register with
// it when the library loads. Fur is created on the selected object through the descriptor's
// own creation hooks (plugins/fur/CreateFurMode.h), not by mouse.
#include "plugins/common/PluginClassDesc.h"

class QuonFurClassDesc : public PluginClassDesc {
public:
    QuonFurClassDesc();

    // Only with exactly one selected node holding a geometric object.
    BOOL OkToCreate(Interface* ip) override;
    int BeginCreate(Interface* ip) override;
    int EndCreate(Interface* ip) override;

protected:
    ReferenceMaker* newObject(BOOL loading) override;
};

// The library's static descriptor.
QuonFurClassDesc* GetQuonFurDesc();
