// The renderer core's factory pair: the same names as the system's own factory, for the core's
// interpolating map. Its target is never linked into a binary together with the system's.
#include "standins/quon/CoreIrradianceMap.h"

namespace QUtils {

IrradianceMap* newDefaultIrradianceMap() {
    try {
        return new CoreIrradianceMap();
    } catch (...) {
        // Out of memory: no map.
        return nullptr;
    }
}

void deleteDefaultIrradianceMap(IrradianceMap* map) {
    delete static_cast<CoreIrradianceMap*>(map);
}

} // namespace QUtils
