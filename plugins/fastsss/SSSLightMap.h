#pragma once
// The material's two light maps on the renderer's irradiance maps: the first holds the diffuse
// light reaching the surface (read back blurred over the shallow and deep radii), the second
// the light passing through the object along the view (back-scatter). Each owner is registered
// with the renderer core at render begin; the core then creates the map through it, fills it
// in its pre-pass, builds it and deletes it at render end.
#include "irradiance/IrradianceSample.h"
#include "standins/quon/ShadingInterfaces.h"

class SkeletonTexmap;

namespace fastsss {

// The parameter record a new light map gets: interpolation_samples and prepass_rate (both
// rates) from the block, the rest fixed; the two rate scales are left for the map to derive.
IrradianceMapParams lightMapParams(int interpolationSamples, int prepassRate);

} // namespace fastsss

class SSSLightMap final : public QUtils::IrradianceMapOwner {
public:
    // A new map of the renderer core's factory with the record above, read from the owner's
    // block at time 0, for the thread count; none when the factory gives none.
    IrradianceMap* createMap(void* unused) override;
    void deleteMap(IrradianceMap* map) override;
    // Builds the holder's map (flags 0x7fff); a holder without a map is left alone. A tree that
    // does not fit in memory is left unbuilt (the samples stay).
    void buildMap(QUtils::IrradianceMapHolder* holder) override;

    SkeletonTexmap* owner = nullptr;
    // The index the renderer answered at registration; -1 when not registered.
    int mapIndex = -1;
    // The render-thread count, set at every render begin.
    int threadCount = 0;
};
