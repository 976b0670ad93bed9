/*
 * Holds irradiance samples in a block sequence and builds lookup trees over them. Samples arrive
 * through addSample, under slot 0 of the lock when the map is multi-threaded, or through the
 * streams. build() makes a position tree and, if groups are on, per-group boxes; for neighbour
 * modes 2 and 3 it also runs a radius pass and then rebuilds the tree by kind. paramSection_
 * guards the parameters and the stream records, and the destructor detaches any stream still open.
 */
#include "irradiance/DefaultIrradianceMap.h"

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "irradiance/NeighbourPass.h"
#include "irradiance/SampleStreams.h"

const char* const kSequenceBlockAllocFailure = "[_SequenceBlock] Could not allocate memory";

namespace {

// 2^-rate. Exact for every rate; rates far outside -30..30 saturate to 0 or infinity.
float rateScale(int rate) {
    // Clamping keeps the exponent well inside int range for ldexp; for example, rate 3 gives 0.125
    // and rate -2 gives 4.
    if (rate > 1000)
        rate = 1000;
    if (rate < -1000)
        rate = -1000;
    return std::ldexp(1.0f, -rate);
}

// Takes slot 0 exclusively only if the map was multi-threaded when the hold was built. The pointer
// is fixed then, so the unlock always matches the lock even if setParams changes the mode
// meanwhile.
class ExclusiveHold {
public:
    explicit ExclusiveHold(DefaultIrradianceMap& map)
        : lock_(map.multiThreaded() ? &map.lock() : nullptr) {
        if (lock_)
            lock_->lockExclusive(0);
    }
    ~ExclusiveHold() {
        if (lock_)
            lock_->unlockExclusive(0);
    }
    // Not copyable, so the slot is released exactly once.
    ExclusiveHold(const ExclusiveHold&) = delete;
    ExclusiveHold& operator=(const ExclusiveHold&) = delete;

private:
    MultiSlotLock* lock_;
};

} // namespace

DefaultIrradianceMap::DefaultIrradianceMap()
    : params_(defaultIrradianceMapParams()), fileParams_(defaultIrradianceMapParams()) {
    // The map starts with one slot and counts as multi-threaded, so adds are locked until
    // setParams gives a thread count of 1 or less.
    paramSection_.initSpin();
    lock_.setSlotCount(1);
    multiThreaded_ = true;
}

DefaultIrradianceMap::~DefaultIrradianceMap() {
    // Streams are detached and the list freed under paramSection_, so no stream is made or given
    // back halfway through.
    paramSection_.enter();
    if (writeStream_)
        writeStream_->detach();
    writeStream_ = nullptr;
    for (int i = 0; i < readStreams_.count(); ++i)
        readStreams_.pointerAt<SampleReadStream>(i)->detach();
    readStreams_.free();
    paramSection_.leave();
    delete[] groupBoxes_;
    groupBoxes_ = nullptr;
}

void DefaultIrradianceMap::setParams(int threadCount, const IrradianceMapParams* params,
                                     int clearSamples) {
    paramSection_.enter();
    if (params) {
        // Stored values are derived, not the ones passed in. p0 becomes p0^3.4 (0.5 gives about
        // 0.095), p1 becomes 1 - p1 (0.2 gives 0.8), and p2 becomes p2^0.09 (0.5 gives about
        // 0.94). getParams() returns these, so passing them back in transforms them again.
        params_ = *params;
        const double p0 = std::pow(static_cast<double>(params_.p0), 1.7);
        params_.p0 = static_cast<float>(p0 * p0);
        params_.p1 = 1.0f - params_.p1;
        params_.p2 = static_cast<float>(std::pow(static_cast<double>(params_.p2), 0.09));
        params_.firstRateScale = rateScale(params_.firstRate);
        params_.secondRateScale = rateScale(params_.secondRate);
    }
    // Frees samples and tree; group boxes stay until the next build or clear.
    if (clearSamples)
        dropSamples();
    lock_.setSlotCount(threadCount);
    // With one thread or none, ExclusiveHold and the neighbour pass skip the lock.
    multiThreaded_ = threadCount > 1;
    paramSection_.leave();
}

void DefaultIrradianceMap::dropSamples() {
    samples_.freeAll();
    nodes_.freeAll();
    // tree_ is reset along with nodes_, the store that build() fills for it.
    tree_ = LookupTree();
    resetReadStreams();
}

void DefaultIrradianceMap::resetReadStreams() {
    paramSection_.enter();
    for (int i = 0; i < readStreams_.count(); ++i)
        readStreams_.pointerAt<SampleReadStream>(i)->forgetPosition();
    paramSection_.leave();
}

void DefaultIrradianceMap::dropTreeAndBoxes() {
    nodes_.freeAll();
    tree_ = LookupTree();
    delete[] groupBoxes_;
    groupBoxes_ = nullptr;
    groupCount_ = 0;
}

// Always reports success.
int DefaultIrradianceMap::clear() {
    dropSamples();
    dropTreeAndBoxes();
    return 0;
}

void DefaultIrradianceMap::clearForRefill() {
    samples_.reset();
    dropTreeAndBoxes();
    // Open read streams lose their position because the blocks they walked are reused for new
    // samples.
    resetReadStreams();
}

IrradianceColor DefaultIrradianceMap::lookupVariant(QUtils::QuonContext*,
                                                    QUtils::IrradianceSampler*, float,
                                                    const IrradianceColor*, int) {
    return IrradianceColor{0.0f, 0.0f, 0.0f};
}

IrradianceColor DefaultIrradianceMap::lookup(QUtils::QuonContext*, QUtils::IrradianceSampler*,
                                             float, const IrradianceColor*, int) {
    return IrradianceColor{0.0f, 0.0f, 0.0f};
}

void DefaultIrradianceMap::addSample(const IrradianceSample* sample) {
    ExclusiveHold hold(*this);
    // The append runs under the hold so concurrent adders do not race on the sequence's last
    // block.
    IrradianceSample* slot = samples_.append();
    std::memcpy(slot, sample, sizeof(IrradianceSample));
}

const float* DefaultIrradianceMap::groupBox(int group) const {
    // Each group owns six floats: min x, y, z, then max x, y, z. Out-of-range groups, or any group
    // before a build with groups on, give null.
    if (group < 0 || group >= groupCount_)
        return nullptr;
    return groupBoxes_ + 6 * group;
}

void DefaultIrradianceMap::buildGroupBoxes() {
    int largest = -1;
    for (auto* b = samples_.firstBlock(); b; b = b->nextBlock()) {
        for (int i = 0; i < b->used; ++i) {
            const int g = b->items()[i].group;
            // Negative groups and groups of kMaxGroups or more are skipped. For groups {0, 3,
            // 70000}, largest is 3 and four boxes are made.
            if (g > largest && g < kMaxGroups)
                largest = g;
        }
    }
    delete[] groupBoxes_;
    groupBoxes_ = nullptr;
    groupCount_ = 0;
    if (largest < 0)
        return;
    // Counted only once the boxes exist: a failed allocation leaves no groups, not a count
    // without boxes.
    groupBoxes_ = new float[6 * (static_cast<size_t>(largest) + 1)];
    groupCount_ = largest + 1;
    for (int g = 0; g < groupCount_; ++g) {
        float* box = groupBoxes_ + 6 * g;
        // Opposite extremes let the first sample set both corners; a group with no samples keeps
        // min above max.
        box[0] = box[1] = box[2] = 1e20f;
        box[3] = box[4] = box[5] = -1e20f;
    }
    for (auto* b = samples_.firstBlock(); b; b = b->nextBlock()) {
        for (int i = 0; i < b->used; ++i) {
            const IrradianceSample& s = b->items()[i];
            if (s.group < 0 || s.group >= groupCount_)
                continue;
            float* box = groupBoxes_ + 6 * s.group;
            for (int a = 0; a < 3; ++a) {
                if (s.position[a] < box[a])
                    box[a] = s.position[a];
                if (s.position[a] > box[3 + a])
                    box[3 + a] = s.position[a];
            }
        }
    }
}

void DefaultIrradianceMap::build(int flags) {
    try {
        buildTreeAndRadii(flags);
    } catch (const std::bad_alloc&) {
        // Half a tree would answer wrong searches: none, as before the first build.
        nodes_.reset();
        tree_ = LookupTree();
        throw;
    }
}

std::string outOfMemoryReason(const std::bad_alloc& failure, int samplesHeld) {
    char text[200];
    // snprintf cuts the text to 199 characters.
    std::snprintf(text, sizeof text, "not enough memory: %s (%d samples held)", failure.what(),
                  samplesHeld);
    return text;
}

void DefaultIrradianceMap::buildTreeAndRadii(int flags) {
    nodes_.reset();
    tree_ = LookupTree();
    std::vector<IrradianceSample*> list;
    const int n = samples_.count();
    // With fewer than two samples no tree is built (the root stays null), but group boxes and
    // radius passes still run.
    if (n >= 2) {
        list.reserve(static_cast<size_t>(n));
        for (auto* b = samples_.firstBlock(); b; b = b->nextBlock()) {
            for (int i = 0; i < b->used; ++i)
                list.push_back(b->items() + i);
        }
        tree_ = buildLookupTree(LookupTreeKind::Positions, list.data(), n, nodes_, buildThreads_);
    }
    // Boxes are built before the pass, which receives groupBoxes_ and groupCount_.
    if (params_.useGroups)
        buildGroupBoxes();
    const int mode = params_.neighbourMode;
    // Radii are computed only when flags equals kIrradianceBuildAll exactly and the mode is 2
    // (quadrant) or 3 (nearest).
    if (flags != kIrradianceBuildAll || (mode != 2 && mode != 3))
        return;

    NeighbourPassSetup setup;
    setup.tree = &tree_;
    setup.neighbourCount = params_.neighbourCount;
    setup.interpolationSamples = static_cast<unsigned>(params_.interpolationSamples);
    setup.useGroups = params_.useGroups != 0;
    setup.groupBoxes = groupBoxes_;
    setup.groupCount = groupCount_;
    setup.lock = multiThreaded_ ? &lock_ : nullptr;
    setup.threads = buildThreads_;
    if (mode == 3)
        nearestNeighbourRadii(setup);
    else
        quadrantNeighbourRadii(setup);

    // The position tree serves only the pass; it is replaced by a spheres tree (mode 2) or an
    // inverse-radius tree (mode 3). list.clear() keeps the reserved capacity for the refill.
    if (n >= 2) {
        nodes_.reset();
        tree_ = LookupTree();
        list.clear();
        for (auto* b = samples_.firstBlock(); b; b = b->nextBlock()) {
            for (int i = 0; i < b->used; ++i)
                list.push_back(b->items() + i);
        }
        tree_ = buildLookupTree(mode == 2 ? LookupTreeKind::Spheres : LookupTreeKind::InverseRadius,
                                list.data(), n, nodes_, buildThreads_);
    }
}

const char* DefaultIrradianceMap::getErrorText(int code) {
    switch (code) {
    case kIrradianceNoError:
        return "No error";
    case kIrradianceEmptyFileName:
        return "Empty file name";
    case kIrradianceOpenError:
        return "Error opening file";
    case kIrradianceFormatError:
        return "File format error";
    case kIrradianceReadError:
        return "File read error";
    case kIrradianceWriteError:
        return "File write error";
    case kIrradianceOutOfMemory:
        return "Not enough memory";
    // Codes outside the known set still get static text.
    default:
        return "Unknown error";
    }
}

PStream* DefaultIrradianceMap::newReadStream() {
    paramSection_.enter();
    // If allocation fails, null is returned and nothing is recorded.
    auto* stream = new (std::nothrow) SampleReadStream(this);
    if (stream)
        readStreams_.appendPointer(stream);
    paramSection_.leave();
    return stream;
}

void DefaultIrradianceMap::deleteReadStream(PStream* stream) {
    paramSection_.enter();
    bool found = false;
    for (int i = 0; i < readStreams_.count(); ++i) {
        if (static_cast<PStream*>(readStreams_.pointerAt<SampleReadStream>(i)) == stream) {
            readStreams_.removeAt(i);
            found = true;
            break;
        }
    }
    // The record is removed under the section, but the stream is destroyed outside it.
    paramSection_.leave();
    // A stream this map did not make (or already gave back) is not ours to destroy.
    if (found)
        delete stream;
}

PStream* DefaultIrradianceMap::newWriteStream() {
    paramSection_.enter();
    SampleWriteStream* stream = nullptr;
    // Only one write stream exists at a time: while it is open, further calls return null. A
    // failed allocation leaves writeStream_ null, so a later call tries again.
    if (!writeStream_) {
        stream = new (std::nothrow) SampleWriteStream(this);
        writeStream_ = stream;
    }
    paramSection_.leave();
    return stream;
}

void DefaultIrradianceMap::deleteWriteStream(PStream* stream) {
    paramSection_.enter();
    // A null or foreign stream is ignored.
    const bool ours = stream && stream == static_cast<PStream*>(writeStream_);
    if (ours)
        writeStream_ = nullptr;
    paramSection_.leave();
    if (ours)
        delete stream;
}

namespace QUtils {

const char* irradianceMapFailureReason(IrradianceMap* map) {
    const auto* ours = dynamic_cast<DefaultIrradianceMap*>(map);
    // Maps of any other type, or null, give an empty string. The pointer stays valid only until
    // the reason is next set.
    return ours ? ours->failureReason().c_str() : "";
}

} // namespace QUtils
