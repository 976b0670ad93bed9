#pragma once
// The matte library's one class descriptor: "MaskPassElement", a render element. Its two
// parameter-block descriptors (plugins/maskpass/MaskPassParamBlocks.h) register with it when
// the library loads.
#include "plugins/common/PluginClassDesc.h"

class MaskPassClassDesc : public PluginClassDesc {
public:
    MaskPassClassDesc();

    // The element's construction builds its blocks itself, so Create is the construction
    // alone; NULL when the element cannot be allocated.
    void* Create(BOOL loading = FALSE) override;

protected:
    ReferenceMaker* newObject(BOOL loading) override;
};

// The library's static descriptor.
MaskPassClassDesc* GetMaskPassDesc();
