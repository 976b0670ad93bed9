#include "plugins/fastsss/SSSLightMap.h"

namespace fastsss {

IrradianceMapParams lightMapParams(int interpolationSamples, int prepassRate) {
    IrradianceMapParams p{};
    p.p0 = 1.0f;
    p.p1 = 1.0f;
    p.p2 = 0.0f;
    p.p3 = 0.8f;
    p.p4 = 0;
    p.interpolationSamples = interpolationSamples;
    p.neighbourCount = 1;
    p.p7 = 1;
    p.p8 = 0;
    p.neighbourMode = 4;
    p.p10 = 0;
    p.p11 = 0;
    p.p12 = 1;
    p.firstRate = prepassRate;
    p.secondRate = prepassRate;
    p.p15 = 0;
    p.p16 = 0;
    p.useGroups = 0;
    p.p20 = 0;
    p.p21 = 1;
    return p;
}

} // namespace fastsss
