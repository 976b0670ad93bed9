#include "viewer/ViewerSession.h"

namespace lumascope {

IrradianceMapParams viewerMapParams() {
    IrradianceMapParams p{};
    p.p0 = 0.16f;
    p.p1 = 0.5f;
    p.p2 = 0.1f;
    p.p3 = 0.8f;
    p.p4 = 0;
    p.interpolationSamples = 20;
    p.neighbourCount = 15;
    p.p7 = 1;
    p.p8 = 0;
    p.neighbourMode = 2;
    p.p10 = 1;
    p.p11 = 0;
    p.p12 = 1;
    p.firstRate = -3;
    p.secondRate = 0;
    p.p15 = 0;
    p.p16 = 0;
    p.firstRateScale = 0.0f; // derived by setParams
    p.secondRateScale = 0.0f;
    p.useGroups = 0;
    p.p20 = 0;
    p.p21 = 0;
    return p;
}

} // namespace lumascope
