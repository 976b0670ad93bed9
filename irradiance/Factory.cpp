// The exported factory pair of this system's map. It lives in a target of its own: the
// renderer core exports a pair of the same names for its map, and the two never share a binary.
#include <new>

#include "irradiance/DefaultIrradianceMap.h"

namespace QUtils {

IrradianceMap* newDefaultIrradianceMap() {
    try {
        return new DefaultIrradianceMap();
    } catch (const std::bad_alloc&) {
        return nullptr; // the map or one of its tables did not fit
    }
}

void deleteDefaultIrradianceMap(IrradianceMap* map) {
    delete static_cast<DefaultIrradianceMap*>(map);
}

} // namespace QUtils
