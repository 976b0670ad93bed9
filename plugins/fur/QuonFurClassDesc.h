#pragma once
// The fur library's one class descriptor: "QuonFur", a geometric object in the category
// "Quon". Its parameter-block descriptors register with it when the library loads.
#include "plugins/common/PluginClassDesc.h"

class QuonFurClassDesc : public PluginClassDesc {
public:
    QuonFurClassDesc();

protected:
    ReferenceMaker* newObject(BOOL loading) override;
};

// The library's static descriptor.
QuonFurClassDesc* GetQuonFurDesc();
