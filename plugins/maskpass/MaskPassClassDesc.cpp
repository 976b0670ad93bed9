#include "plugins/maskpass/MaskPassClassDesc.h"

#include <new>

#include "plugins/maskpass/MaskPass.h"
#include "plugins/maskpass/MaskPassParamBlocks.h"
#include "plugins/maskpass/MaskPassResources.h"

MaskPassClassDesc::MaskPassClassDesc() : PluginClassDesc(plugintables::kMaskPassClass) {
    maskpass::maskPassResources();
    // The block descriptors register with this descriptor while the library initialises;
    // naming them here links them into every binary that has the descriptor.
    maskpass::maskPassBlockDesc(maskpass::kParamsBlock);
}

void* MaskPassClassDesc::Create(BOOL loading) {
    return newObject(loading);
}

ReferenceMaker* MaskPassClassDesc::newObject(BOOL) {
    return new (std::nothrow) MaskPass(this);
}

MaskPassClassDesc* GetMaskPassDesc() {
    // Made on first use, so the parameter-block descriptors, which register with it during
    // static initialisation, always find it constructed.
    static MaskPassClassDesc maskPassDesc;
    return &maskPassDesc;
}
