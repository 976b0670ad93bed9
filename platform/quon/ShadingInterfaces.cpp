/*
 * The BSDF face's forward trace passes its indirect argument straight to the lighting context.
 */
#include "platform/quon/ShadingInterfaces.h"

#include "platform/quon/LightingContext.h"

namespace QUtils {

void BSDFSampler::traceBSDFForward(LightingContext& context, int indirect) {
    context.traceForward(indirect);
}

} // namespace QUtils
