#include "viewer/ViewerSession.h"

namespace lumascope {

// The map's defaults, but with the neighbour radii computed in mode 2.
IrradianceMapParams viewerMapParams() {
    IrradianceMapParams p = defaultIrradianceMapParams();
    p.neighbourMode = 2;
    return p;
}

} // namespace lumascope
