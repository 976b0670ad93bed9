/*
 * Builds the render core, pointing its sequence settings at the core's own ray server.
 */
#include "platform/quon/QuonCore.h"

namespace QUtils {

QuonCore::QuonCore() {
    // Copying the core is deleted, so this pointer always refers to this core's own server.
    sequence_.rayServer = &rayServer_;
}

} // namespace QUtils
