#pragma once
// This system's irradiance map: samples in 20000-sample blocks, a k-d tree over them with
// per-group boxes and neighbour radii, map files of every version, merge, enumeration and
// sample streams. Its interpolated lookups answer black.
#include <new>
#include <string>
#include <utility>

#include "common/CriticalSection.h"
#include "common/GrowableArray.h"
#include "common/MultiSlotLock.h"
#include "irradiance/IrradianceMap.h"
#include "irradiance/LookupTree.h"
#include "irradiance/Sequence.h"

class IrradianceMapStream;
class SampleWriteStream;

// The failure reason of an operation that ran out of memory.
std::string outOfMemoryReason(const std::bad_alloc& failure, int samplesHeld);

class DefaultIrradianceMap final : public IrradianceMap {
public:
    // Empty stores, both parameter records at the defaults, one lock slot in use.
    DefaultIrradianceMap();
    // Detaches every open stream first: their later operations fail instead of touching the
    // map.
    ~DefaultIrradianceMap();
    DefaultIrradianceMap(const DefaultIrradianceMap&) = delete;
    DefaultIrradianceMap& operator=(const DefaultIrradianceMap&) = delete;

    void setParams(int threadCount, const IrradianceMapParams* params, int clearSamples) override;
    int clear() override;
    IrradianceColor lookupVariant(QUtils::QuonContext* context, QUtils::IrradianceSampler* sampler,
                                  float value, const IrradianceColor* layer, int flags) override;
    IrradianceColor lookup(QUtils::QuonContext* context, QUtils::IrradianceSampler* sampler,
                           float value, const IrradianceColor* layer, int flags) override;
    void build(int flags) override;
    int load(const char* fileName, int buildAfterLoad, float timeOffset) override;
    const IrradianceMapParams* getFileParams() override { return &fileParams_; }
    int save(const char* fileName) override;
    int merge(IrradianceMap* other, ProgressCallback* progress) override;
    const char* getErrorText(int code) override;
    IrradianceMapParams* getParams() override { return &params_; }
    int enumerate(int first, IrradianceSampleCallback* callback) override;
    void addSample(const IrradianceSample* sample) override;
    PStream* newReadStream() override;
    void deleteReadStream(PStream* stream) override;
    PStream* newWriteStream() override;
    void deleteWriteStream(PStream* stream) override;
    int mergeFile(const char* fileName, float timeOffset) override;

    // For the file reader, merge and the streams.
    Sequence<IrradianceSample>& samples() { return samples_; }
    IrradianceMapParams& fileParams() { return fileParams_; }
    bool multiThreaded() const { return multiThreaded_; }
    // clear() for a reader about to fill the map again: the sample blocks stay for reuse (the
    // reader gives back what it did not fill), so a reload does not fault in fresh memory.
    void clearForRefill();
    // merge() of a map that is emptied by it: its sample blocks are moved to the end of this
    // map's, not copied.
    void takeSamples(DefaultIrradianceMap& other, ProgressCallback* progress);
    // Threads of build(), its tree builds and neighbour passes; 0 (the default): one a core.
    // Trees and radii are the same on any number.
    void setBuildThreads(unsigned threads) { buildThreads_ = threads; }
    // Why the last load, save, mergeFile or merge failed, in words; empty after a success.
    const std::string& failureReason() const { return failureReason_; }
    void setFailureReason(std::string reason) { failureReason_ = std::move(reason); }
    // Held exclusively (slot 0) around adds when the map is multi-threaded.
    MultiSlotLock& lock() { return lock_; }

    // The tree of the last build (root null: none) and the group boxes.
    const LookupTree& tree() const { return tree_; }
    int groupCount() const { return groupCount_; }
    const float* groupBox(int group) const;

    // Groups beyond this many get no box (a group number from a file must not size memory).
    static constexpr int kMaxGroups = 1 << 16;

private:
    // Frees samples and tree; every open read stream loses its current sample.
    void dropSamples();
    void dropTreeAndBoxes();
    void resetReadStreams();
    void buildGroupBoxes();
    void buildTreeAndRadii(int flags);

    float* groupBoxes_ = nullptr;
    int groupCount_ = 0;
    LookupTree tree_;
    Sequence<IrradianceSample> samples_;
    Sequence<LookupTreeNode> nodes_;
    MultiSlotLock lock_;
    bool multiThreaded_ = true;
    CriticalSection paramSection_;
    IrradianceMapParams params_;
    IrradianceMapParams fileParams_;
    SampleWriteStream* writeStream_ = nullptr;
    GrowableArray readStreams_{100};
    std::string failureReason_;
    unsigned buildThreads_ = 0;
};
