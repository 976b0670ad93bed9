#pragma once
// The material library's one class descriptor, "QuonFastSSS" (internal name "SkeletonTexmap").
// The parameter-block descriptor registers with it when the library loads.
#include "plugins/common/PluginClassDesc.h"

class SkeletonTexmapClassDesc : public PluginClassDesc {
public:
    SkeletonTexmapClassDesc();

protected:
    ReferenceMaker* newObject(BOOL loading) override;
    void prepareParamBlocks() override;
};

// The library's static descriptor, made on first use.
SkeletonTexmapClassDesc* GetSkeletonTexmapDesc();
