/*
 * The core's one supplied operation hands the work to the lighting context's forward trace.
 */
#include "standins/quon/ShadingInterfaces.h"

#include "standins/quon/LightingContext.h"

namespace QUtils {

void BSDFSampler::traceBSDFForward(LightingContext& context, int indirect) {
    context.traceForward(indirect);
}

} // namespace QUtils
