/*
 * Creates, deletes and builds the SSS material's light maps. A new map's parameters come from the
 * owner's parameter block through lightMapParams, and a build that runs out of memory is
 * contained.
 */
#include "plugins/fastsss/SSSLightMap.h"

#include <new>

#include "irradiance/IrradianceMap.h"
#include "plugins/fastsss/SSSParamBlock.h"
#include "plugins/fastsss/SkeletonTexmap.h"
#include "standins/host/IParamBlock2.h"

namespace fastsss {

// Only the interpolation samples and the two rates vary with the arguments; the other fields are
// constants, and unset fields stay zero from the value-initialisation.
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
    // Both rates take the same prepass rate.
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

IrradianceMap* SSSLightMap::createMap(void*) {
    IrradianceMap* map = QUtils::newDefaultIrradianceMap();
    if (!map)
        return nullptr;
    IParamBlock2* pb = owner ? owner->GetParamBlock(0) : nullptr;
    // Without an owner or a parameter block, the map gets 128 interpolation samples and a rate of
    // -1.
    const int samples = pb ? pb->GetInt(fastsss::interpolation_samples, 0) : 128;
    const int rate = pb ? pb->GetInt(fastsss::prepass_rate, 0) : -1;
    const IrradianceMapParams params = fastsss::lightMapParams(samples, rate);
    map->setParams(threadCount, &params, 1);
    return map;
}

void SSSLightMap::deleteMap(IrradianceMap* map) {
    QUtils::deleteDefaultIrradianceMap(map);
}

void SSSLightMap::buildMap(QUtils::IrradianceMapHolder* holder) {
    // With no holder or no map there is nothing to build.
    if (!holder || !holder->map)
        return;
    // Called by the renderer, which no exception may reach. A map whose tree does not fit
    // keeps its samples, and the renderer's lookups still find them.
    try {
        holder->map->build(kIrradianceBuildAll);
    } catch (const std::bad_alloc&) {
    }
}
