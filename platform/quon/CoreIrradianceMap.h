#pragma once
// The renderer core's irradiance map, made by the core's factory pair
// (QUtils::newDefaultIrradianceMap / deleteDefaultIrradianceMap in the qk_quon_irradiance
// target, never linked together with the system's own factory). It keeps its samples, files,
// merges and streams in the system's map (DefaultIrradianceMap) and adds what that map leaves
// out: an interpolating lookup.
//
// lookup (and lookupVariant, the same) at the context's hit point p with shading normal n and
// the sampler's radius r: the weighted mean of the colours of the samples q with |q - p| < r
// whose normals face n (m = n . normal(q) > 0), weight coreLookupWeight(|q - p|, r, m). When
// fewer than minimumSamples() such samples are found, the sampler's computeSample runs with no
// lock of the map held (it may trace rays that look up this map again, on the same thread),
// its sample (at p, normal n, radius r) is added, and the mean is taken again. Samples may be
// added at any time, also after build. Without a context or a sampler the answer is black.
//
// Lookups search a hash grid whose cells are twice as wide as the smallest radius asked for so
// far (re-made when a much smaller radius comes), so a lookup costs about the same whatever the
// number of samples. Lookups and adds are safe from any number of threads at once; the rest
// (load, merge, clear, setParams, streams, build) belongs to the control thread while no
// lookup runs.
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

    // The number of samples a lookup wants within the radius: the parameters'
    // neighbourCount, at least 1 and at most 64.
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
