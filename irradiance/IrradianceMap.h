#pragma once
// The irradiance-map interface: a set of shading samples in block storage with a spatial
// lookup tree, loaded from and saved to map files, merged, and walked sample by sample.
//
// Maps are made by QUtils::newDefaultIrradianceMap() and destroyed only by
// QUtils::deleteDefaultIrradianceMap() (there is no virtual destructor). The renderer core
// exports a factory pair of the same names for its own map with the same interface.
#include "irradiance/IrradianceSample.h"

class PStream;
class ProgressCallback;
namespace QUtils {
class QuonContext;
class IrradianceSampler;
} // namespace QUtils

// Colour answered by the lookups: red, green, blue.
struct IrradianceColor {
    float r;
    float g;
    float b;
};

// Result codes of load(), save(), mergeFile() and merge(); getErrorText() gives their texts.
//
// Memory: an operation with a result code answers kIrradianceOutOfMemory when the samples do
// not fit (the samples it added so far stay); build() and addSample(), which have none, throw
// std::bad_alloc and leave the map whole (build() then leaves it without a tree, as before the
// first build). Callers catch it before it reaches a thread's top or a module's edge.
enum IrradianceMapError : int {
    kIrradianceNoError = 0,        // "No error"
    kIrradianceEmptyFileName = -1, // "Empty file name"
    kIrradianceOpenError = -2,     // "Error opening file"
    kIrradianceFormatError = -3,   // "File format error"
    kIrradianceReadError = -4,     // "File read error"
    kIrradianceWriteError = -5,    // "File write error"
    kIrradianceOutOfMemory = -6,   // "Not enough memory"
};

// build() flags that ask for the neighbour pass (new radii) in neighbour modes 2 and 3.
const int kIrradianceBuildAll = 0x7fff;

class IrradianceMap {
public:
    // Copies the parameters and derives p0, p1, p2 and the two rate scales; clearSamples
    // nonzero drops every sample and the tree; threadCount sets the lock's slot count, and
    // the map locks around adds and searches when it is above 1.
    virtual void setParams(int threadCount, const IrradianceMapParams* params,
                           int clearSamples) = 0;
    // Frees samples, tree and group boxes. Always 0.
    virtual int clear() = 0;
    // Interpolated lookups at the shading point of the renderer's context. This system's map
    // answers black (0, 0, 0) whatever it holds; the renderer core's map interpolates and
    // computes missing samples through the sampler.
    virtual IrradianceColor lookupVariant(QUtils::QuonContext* context,
                                          QUtils::IrradianceSampler* sampler, float value,
                                          const IrradianceColor* layer, int flags) = 0;
    virtual IrradianceColor lookup(QUtils::QuonContext* context, QUtils::IrradianceSampler* sampler,
                                   float value, const IrradianceColor* layer, int flags) = 0;
    // Builds the lookup tree and group boxes; with kIrradianceBuildAll in neighbour mode 2 or
    // 3 also gives every sample a new radius from its neighbours. Throws std::bad_alloc when
    // the tree does not fit.
    virtual void build(int flags) = 0;
    // Reads a map file of any known version (the map is cleared first unless the version is
    // unknown); buildAfterLoad nonzero builds with kIrradianceBuildAll after a full read.
    // On a read error, or when memory runs out, the samples read so far stay.
    virtual int load(const char* fileName, int buildAfterLoad, float timeOffset) = 0;
    // The parameters of the last loaded file.
    virtual const IrradianceMapParams* getFileParams() = 0;
    // Writes the current file version. The old file stays untouched unless the write succeeds.
    virtual int save(const char* fileName) = 0;
    // Appends copies of all samples of other, reporting progress when given. 0, or
    // kIrradianceOutOfMemory when not all of them fit (those copied stay).
    virtual int merge(IrradianceMap* other, ProgressCallback* progress) = 0;
    virtual const char* getErrorText(int code) = 0;
    // The working parameters (as derived by setParams).
    virtual IrradianceMapParams* getParams() = 0;
    // With a null callback: the number of samples from first on. Otherwise visits the samples
    // from first on in store order until visit() answers 0; answers the number of visits.
    virtual int enumerate(int first, IrradianceSampleCallback* callback) = 0;
    // Appends a copy of the sample (safe from several threads at once). Throws std::bad_alloc
    // when it does not fit.
    virtual void addSample(const IrradianceSample* sample) = 0;
    // Read stream: the samples as a byte sequence of 84-byte records. Created closed.
    virtual PStream* newReadStream() = 0;
    virtual void deleteReadStream(PStream* stream) = 0;
    // Write stream: rebuilds the map from 84-byte records (open() clears it). At most one
    // exists at a time; null when one exists already. Created closed.
    virtual PStream* newWriteStream() = 0;
    virtual void deleteWriteStream(PStream* stream) = 0;
    // Loads the file into a temporary map and merges it into this one; the load's code.
    virtual int mergeFile(const char* fileName, float timeOffset) = 0;

protected:
    ~IrradianceMap() = default;
};

namespace QUtils {
// A new map with empty stores, both parameter records at defaultIrradianceMapParams(), one
// lock slot in use; null when it cannot be allocated.
IrradianceMap* newDefaultIrradianceMap();
// Destroys a map made by newDefaultIrradianceMap(); null is ignored.
void deleteDefaultIrradianceMap(IrradianceMap* map);
// target->merge(source, progress) followed by source->clear(), for a source that is not needed
// any more: between maps made by newDefaultIrradianceMap() the sample blocks change hands instead
// of being copied, with progress reported as merge() reports it. merge()'s result.
int mergeAndClear(IrradianceMap* target, IrradianceMap* source, ProgressCallback* progress);
// Why the last load(), save(), mergeFile() or merge() of a map made by newDefaultIrradianceMap()
// failed: the system's reason, what in the file was wrong, or the memory that ran out. Empty
// after a success, and for maps of other kinds. Valid until the map's next such operation.
const char* irradianceMapFailureReason(IrradianceMap* map);
} // namespace QUtils
