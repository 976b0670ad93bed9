/*
 * Answers the exposure interface for its id while answersExposure is set, and nothing otherwise.
 */
#include "standins/qrender/QuonRenderer.h"

namespace QUtils {

BaseInterface* QuonRenderer::GetInterface(Interface_ID id) {
    if (answersExposure && id == QUON_EXPOSURE_INTERFACE_ID)
        return &exposure;
    return nullptr;
}

} // namespace QUtils
