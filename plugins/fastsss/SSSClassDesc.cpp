/*
 * Class descriptor of the SSS material: it creates new materials, prepares the parameter-block
 * description, and exists as one function-local static.
 */
#include "plugins/fastsss/SSSClassDesc.h"

#include <new>

#include "plugins/fastsss/SSSParamBlock.h"
#include "plugins/fastsss/SkeletonTexmap.h"

SkeletonTexmapClassDesc::SkeletonTexmapClassDesc()
    : PluginClassDesc(plugintables::kSkeletonTexmapClass) {}

ReferenceMaker* SkeletonTexmapClassDesc::newObject(BOOL) {
    // A failed allocation returns null rather than throwing.
    return new (std::nothrow) SkeletonTexmap;
}

void SkeletonTexmapClassDesc::prepareParamBlocks() {
    fastsss::prepareSSSBlockDesc();
}

SkeletonTexmapClassDesc* GetSkeletonTexmapDesc() {
    static SkeletonTexmapClassDesc desc;
    return &desc;
}
