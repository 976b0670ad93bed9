#pragma once
// The renderer core's irradiance map, made by the core's factory pair
// (QUtils::newDefaultIrradianceMap / deleteDefaultIrradianceMap in the qk_quon_irradiance
// target, never linked together with the system's own factory). It keeps its samples, files,
// merges and streams in the system's map (DefaultIrradianceMap) and adds what that map leaves
// out: an interpolating lookup.
//
// lookup (and lookupVariant, the same) at the context's hit point p with shading normal n and
// the sampler's radius r: the weighted mean of the colours of the samples q with |q - p| < r
// whose normals face n (m = n . normal(q) > 0), weight coreLookupWeight(|q - p|, r, m). The
// map interpolates only where enough samples cover the point: when fewer than
// minimumSamples() (the parameters' interpolationSamples) are found, the sampler's
// computeSample runs with no lock of the map held (it may trace rays that look up this map
// again, on the same thread), its sample (at p, normal n, radius r) is added, and the mean is
// taken again. A lookup from the light-map pre-pass (a context of kLightMapPassRayKind)
// always computes its sample: the pre-pass places the samples where its rate puts its points,
// the same set whatever the number of threads. Samples may be added at any time, also after
// build. Without a context or a
// sampler the answer is black; a radius that is not positive and finite computes a sample.
//
// Lookups search a hash grid of the radius's class (radii within a factor of two share one;
// its cells are between one and two diameters wide), made at the first lookup of the class
// and kept current by every add. A lookup so reads the samples within a few radii of the
// point, whatever other radii the map is asked with and however many samples it holds.
// The mean adds the samples up in the order the map holds them: that order, not the timing of
// the threads, decides its last bits. Within a work unit (WorkUnit.h: the render driver runs
// each row of a pass as one) a sample the unit computes or adds serves only that unit's own
// later lookups until its pass is over; then the units' samples join the map (and its
// store) in unit order, at the first lookup of a later pass or the next call of the control
// thread (build, save, enumerate and the rest). So the same render gives the same maps and
// answers on any number of threads. Outside units a sample joins the map at once. A map
// outlives every unit that added to it.
// Lookups and adds are safe from any number of threads at once (every add, to the system's
// store too, happens under the map's exclusive lock); the rest (load, merge, clear,
// setParams, streams, build) belongs to the control thread while no lookup runs.
#include <memory>

#include "irradiance/IrradianceMap.h"

namespace QUtils {

// The weight of a sample at distance d from the shading point, within radius r, whose normal
// has the dot product m (> 0) with the shading normal.
float coreLookupWeight(float distance, float radius, float normalDot);

class CoreIrradianceMap final : public IrradianceMap {
public:
    CoreIrradianceMap();
    ~CoreIrradianceMap();
    CoreIrradianceMap(const CoreIrradianceMap&) = delete;
    CoreIrradianceMap& operator=(const CoreIrradianceMap&) = delete;

    // The number of samples a lookup wants within the radius before it interpolates: the
    // parameters' interpolationSamples, at least 1 and at most 1000.
    int minimumSamples() const;
    // How many times lookups called computeSample.
    long long computedSamples() const;

    void setParams(int threadCount, const IrradianceMapParams* params, int clearSamples) override;
    int clear() override;
    IrradianceColor lookupVariant(QuonContext* context, IrradianceSampler* sampler, float value,
                                  const IrradianceColor* layer, int flags) override;
    // Black when memory runs out before the answer; a sample computed then is not kept.
    IrradianceColor lookup(QuonContext* context, IrradianceSampler* sampler, float value,
                           const IrradianceColor* layer, int flags) override;
    void build(int flags) override;
    int load(const char* fileName, int buildAfterLoad, float timeOffset) override;
    const IrradianceMapParams* getFileParams() override;
    int save(const char* fileName) override;
    int merge(IrradianceMap* other, ProgressCallback* progress) override;
    const char* getErrorText(int code) override;
    IrradianceMapParams* getParams() override;
    int enumerate(int first, IrradianceSampleCallback* callback) override;
    void addSample(const IrradianceSample* sample) override;
    PStream* newReadStream() override;
    void deleteReadStream(PStream* stream) override;
    PStream* newWriteStream() override;
    void deleteWriteStream(PStream* stream) override;
    int mergeFile(const char* fileName, float timeOffset) override;

    struct Impl;

private:
    IrradianceColor lookupOrThrow(QuonContext* context, IrradianceSampler* sampler, float value,
                                  const IrradianceColor* layer, int flags);

    std::unique_ptr<Impl> impl_;
};

} // namespace QUtils
