#include "standins/quon/CoreIrradianceMap.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <vector>

#include "irradiance/DefaultIrradianceMap.h"
#include "irradiance/DirectionCode.h"
#include "standins/quon/LightingContext.h"
#include "standins/quon/SampleGrid.h"
#include "standins/quon/ShadingInterfaces.h"
#include "standins/quon/WorkUnit.h"

namespace QUtils {

namespace {

// The largest number of samples a lookup may want: the parameter's range.
constexpr int kMostWanted = 1000;

Vector unitOrZero(const Vector& v) {
    float l2 = dot(v, v);
    if (!(l2 > 0.0f) || !std::isfinite(l2))
        return Vector();
    return v / std::sqrt(l2);
}

GridSample fromRecord(const IrradianceSample& s) {
    GridSample g;
    g.position = Vector(s.position[0], s.position[1], s.position[2]);
    g.normal = unitOrZero(Vector(s.normal[0], s.normal[1], s.normal[2]));
    float c[3];
    unpackRGBE(s.color, c);
    g.color = Vector(c[0], c[1], c[2]);
    return g;
}

// The radius class of a radius r > 0: the exponent e with 2^(e-1) <= 2r < 2^e. Its grid's
// cells are 2^e wide, more than the sphere's diameter and less than twice it, so a lookup
// visits at most two cells an axis and reads about as many samples as lie within a few radii.
int radiusClass(float r) {
    int e = 0;
    std::frexp(2.0 * double(r), &e);
    return e;
}

// v where every bit of mask is set, +0 where none is.
float keepIf(uint32_t mask, float v) {
    return std::bit_cast<float>(std::bit_cast<uint32_t>(v) & mask);
}

// Where the compiler can make copies of a function for wider vector units, chosen when the
// program starts: the copies do the same operations in the same order (no fused multiply-add:
// the target builds with -ffp-contract=off), so every copy gives the same bits. Not under the
// sanitizers, whose run-time is not ready when the choice is made.
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QK_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QK_SANITIZED 1
#endif
#if defined(__x86_64__) && defined(__has_attribute) && !defined(QK_SANITIZED)
#if __has_attribute(target_clones)
#define QK_WIDE_VECTORS __attribute__((target_clones("avx2", "default")))
#endif
#endif
#ifndef QK_WIDE_VECTORS
#define QK_WIDE_VECTORS
#endif

// What a lookup adds up over the samples it reads: for each lane of the grid's blocks, the
// weights, the weighted colours and the count of samples found. The sums run in the order the
// grids hold their samples, which is the order the samples were added: within a work unit the
// order of its work, and units join the map in their order when their pass is over, so that
// the same work gives the same sums, bit for bit, on any number of threads.
struct Sums {
    static constexpr int kLanes = SampleBlock::kLanes;
    double w[kLanes] = {}, r[kLanes] = {}, g[kLanes] = {}, b[kLanes] = {};
    int count[kLanes] = {};

    void add(const SampleBlock* blocks, size_t n, const Vector& p, const Vector& nrm, float radius);
    int found() const {
        int n = 0;
        for (int c : count)
            n += c;
        return n;
    }
    IrradianceColor mean() const {
        double sw = 0.0, sr = 0.0, sg = 0.0, sb = 0.0;
        for (int l = 0; l < kLanes; ++l) {
            sw += w[l];
            sr += r[l];
            sg += g[l];
            sb += b[l];
        }
        if (!(sw > 0.0))
            return IrradianceColor{0.0f, 0.0f, 0.0f};
        return IrradianceColor{float(sr / sw), float(sg / sw), float(sb / sw)};
    }
};

// The samples of the blocks within `radius` of p whose normals face nrm (the formula of
// coreLookupWeight, lane by lane; NaN positions of unused lanes fail the distance test).
// Written without branches and with the sums in locals, so that the compiler weighs a block's
// lanes at once and keeps the sums in registers.
QK_WIDE_VECTORS void Sums::add(const SampleBlock* blocks, size_t n, const Vector& p,
                               const Vector& nrm, float radius) {
    double sw[kLanes], sr[kLanes], sg[kLanes], sb[kLanes];
    int sc[kLanes];
    for (int l = 0; l < kLanes; ++l) {
        sw[l] = w[l];
        sr[l] = r[l];
        sg[l] = g[l];
        sb[l] = b[l];
        sc[l] = count[l];
    }
    for (size_t k = 0; k < n; ++k) {
        const SampleBlock& s = blocks[k];
        for (int l = 0; l < kLanes; ++l) {
            const float dx = s.px[l] - p.x, dy = s.py[l] - p.y, dz = s.pz[l] - p.z;
            const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
            const float m = nrm.x * s.nx[l] + nrm.y * s.ny[l] + nrm.z * s.nz[l];
            const uint32_t in = uint32_t(dist < radius) & uint32_t(m > 0.0f);
            const uint32_t mask = 0u - in;
            const float wt = keepIf(mask, (1.0f - dist / radius) * m);
            sw[l] += double(wt);
            sr[l] += double(wt) * double(keepIf(mask, s.r[l]));
            sg[l] += double(wt) * double(keepIf(mask, s.g[l]));
            sb[l] += double(wt) * double(keepIf(mask, s.b[l]));
            sc[l] += int(in);
        }
    }
    for (int l = 0; l < kLanes; ++l) {
        w[l] = sw[l];
        r[l] = sr[l];
        g[l] = sg[l];
        b[l] = sb[l];
        count[l] = sc[l];
    }
}

// Samples in the order they were added, and one grid over them for each radius class that
// lookups asked for so far, made at the first lookup of its class and kept up to date by every
// add after that. Not locked: the owner locks.
struct SampleSet {
    std::vector<GridSample> samples;
    std::map<int, SampleGrid> grids;

    void add(const GridSample& s) {
        samples.push_back(s);
        for (auto& [level, grid] : grids)
            grid.insert(s);
    }
    bool hasGrid(int level) const { return grids.count(level) != 0; }
    void makeGrid(int level) {
        SampleGrid& grid = grids[level];
        grid.reset(std::ldexp(1.0, level));
        for (const GridSample& s : samples)
            grid.insert(s);
    }
    void clear() {
        samples.clear();
        grids.clear();
    }
    void gather(const Vector& p, const Vector& n, float r, int level, Sums& sums) const {
        auto at = grids.find(level);
        if (at == grids.end())
            return;
        at->second.forEachBlockNear(p, r, [&](const SampleBlock* blocks, size_t count, size_t) {
            sums.add(blocks, count, p, n, r);
        });
    }
};

constexpr long long kEveryPass = std::numeric_limits<long long>::max();

} // namespace

float coreLookupWeight(float distance, float radius, float normalDot) {
    return (1.0f - distance / radius) * normalDot;
}

struct CoreIrradianceMap::Impl {
    DefaultIrradianceMap store;
    // Guards `map`, `stale` and the store's sample list: lookups read under the shared lock,
    // every add to them happens under the exclusive one.
    mutable std::shared_mutex mutex;
    // Every sample lookups may find (beyond a work unit's own).
    SampleSet map;
    // The store changed behind the grids (load, merge, write stream): they are made again
    // from the store before the next lookup.
    std::atomic<bool> stale{false};
    std::atomic<long long> computed{0};

    // What work units added, each handed over when its unit ended, waiting for its pass to be
    // over (guarded by parkMutex, taken after `mutex` where both are).
    struct Parked {
        long long pass = 0;
        int unit = 0;
        std::vector<GridSample> samples;
        std::vector<IrradianceSample> records;
    };
    std::mutex parkMutex;
    std::vector<Parked> parked;
    // The oldest pass among the parked, kEveryPass when none is.
    std::atomic<long long> oldestParked{kEveryPass};

    // The samples one work unit added to this map, which only its own lookups see.
    struct UnitPart final : WorkUnit::Part {
        explicit UnitPart(Impl& m) : map(m) {}
        void close(const WorkUnit& unit) noexcept override {
            map.park(unit, std::move(set.samples), std::move(records));
        }
        Impl& map;
        SampleSet set;
        std::vector<IrradianceSample> records;
    };
    UnitPart* partOf(const WorkUnit* unit, bool make) {
        if (!unit)
            return nullptr;
        if (auto* part = static_cast<UnitPart*>(unit->part(this)))
            return part;
        if (!make)
            return nullptr;
        auto part = std::make_unique<UnitPart>(*this);
        UnitPart* p = part.get();
        const_cast<WorkUnit*>(unit)->attach(this, std::move(part));
        return p;
    }
    void park(const WorkUnit& unit, std::vector<GridSample> samples,
              std::vector<IrradianceSample> records) noexcept {
        if (samples.empty())
            return;
        std::lock_guard<std::mutex> hold(parkMutex);
        try {
            parked.push_back({unit.pass(), unit.index(), std::move(samples), std::move(records)});
        } catch (const std::bad_alloc&) {
            // Not kept: later lookups there compute the samples again.
            return;
        }
        if (unit.pass() < oldestParked)
            oldestParked = unit.pass();
    }
    // Under the exclusive lock: the parked samples of the passes before `before` join the
    // map and the store, pass by pass and unit by unit. Memory that runs out drops the rest.
    void settleLocked(long long before) noexcept {
        if (!(oldestParked < before))
            return;
        std::lock_guard<std::mutex> hold(parkMutex);
        auto done = std::stable_partition(parked.begin(), parked.end(),
                                          [before](const Parked& p) { return p.pass < before; });
        std::stable_sort(parked.begin(), done, [](const Parked& a, const Parked& b) {
            return a.pass != b.pass ? a.pass < b.pass : a.unit < b.unit;
        });
        try {
            for (auto it = parked.begin(); it != done; ++it)
                for (size_t i = 0; i < it->samples.size(); ++i) {
                    store.addSample(&it->records[i]);
                    map.add(it->samples[i]);
                }
        } catch (const std::bad_alloc&) {
        }
        parked.erase(parked.begin(), done);
        long long oldest = kEveryPass;
        for (const Parked& p : parked)
            oldest = std::min(oldest, p.pass);
        oldestParked = oldest;
    }
    void dropParkedLocked() {
        std::lock_guard<std::mutex> hold(parkMutex);
        parked.clear();
        oldestParked = kEveryPass;
    }
    // For the control thread: every parked sample joins, then the map is made current.
    void settleAll() {
        std::unique_lock<std::shared_mutex> hold(mutex);
        settleLocked(kEveryPass);
    }

    void forgetLocked() {
        map.clear();
        dropParkedLocked();
        stale = false;
    }
    // Copies every sample of the store into the lookups' set (exclusive lock).
    void resyncLocked() {
        map.samples.clear();
        struct Copy final : IrradianceSampleCallback {
            Impl* self;
            int visit(IrradianceSample* s) override {
                self->map.samples.push_back(fromRecord(*s));
                return 1;
            }
        } copy;
        copy.self = this;
        store.enumerate(0, &copy);
        for (auto& [level, grid] : map.grids)
            map.makeGrid(level);
        stale = false;
    }
    // Adds up the samples a lookup at p finds: the map's (made current first: store
    // changes, parked samples of finished passes, the grid of the radius class) and then the
    // calling unit's own.
    void gather(const Vector& p, const Vector& n, float r, int level, const WorkUnit* unit,
                Sums& sums) {
        const long long before = unit ? unit->pass() : kEveryPass;
        {
            std::shared_lock<std::shared_mutex> hold(mutex);
            if (stale || oldestParked < before || !map.hasGrid(level)) {
                hold.unlock();
                {
                    std::unique_lock<std::shared_mutex> update(mutex);
                    if (stale)
                        resyncLocked();
                    settleLocked(before);
                    if (!map.hasGrid(level))
                        map.makeGrid(level);
                }
                hold.lock();
            }
            map.gather(p, n, r, level, sums);
        }
        if (UnitPart* part = partOf(unit, false)) {
            if (!part->set.hasGrid(level))
                part->set.makeGrid(level);
            part->set.gather(p, n, r, level, sums);
        }
    }
    // Keeps a sample: in the calling unit's part within a unit, else in the map and the store.
    void keep(const WorkUnit* unit, const IrradianceSample& record, const GridSample& sample) {
        if (UnitPart* part = partOf(unit, true)) {
            part->records.push_back(record);
            try {
                part->set.add(sample);
            } catch (...) {
                part->records.pop_back();
                throw;
            }
            return;
        }
        // The store's own add is meant for one thread at a time: it goes under this lock.
        std::unique_lock<std::shared_mutex> hold(mutex);
        store.addSample(&record);
        map.add(sample);
    }
};

CoreIrradianceMap::CoreIrradianceMap() : impl_(std::make_unique<Impl>()) {}

CoreIrradianceMap::~CoreIrradianceMap() = default;

int CoreIrradianceMap::minimumSamples() const {
    int n = impl_->store.getParams()->interpolationSamples;
    return std::clamp(n, 1, kMostWanted);
}

long long CoreIrradianceMap::computedSamples() const {
    return impl_->computed.load();
}

IrradianceColor CoreIrradianceMap::lookupVariant(QuonContext* context, IrradianceSampler* sampler,
                                                 float value, const IrradianceColor* layer,
                                                 int flags) {
    return lookup(context, sampler, value, layer, flags);
}

IrradianceColor CoreIrradianceMap::lookup(QuonContext* context, IrradianceSampler* sampler,
                                          float value, const IrradianceColor* layer, int flags) {
    // Called by shaders of other modules: memory that runs out here gives black, no throw.
    try {
        return lookupOrThrow(context, sampler, value, layer, flags);
    } catch (const std::bad_alloc&) {
        return IrradianceColor{0.0f, 0.0f, 0.0f};
    }
}

IrradianceColor CoreIrradianceMap::lookupOrThrow(QuonContext* context, IrradianceSampler* sampler,
                                                 float value, const IrradianceColor*, int) {
    if (!context || !sampler)
        return IrradianceColor{0.0f, 0.0f, 0.0f};
    Impl& m = *impl_;
    const Vector p = context->hitPoint();
    const Vector n = unitOrZero(context->normal());
    const float r = sampler->getRadius();
    const bool usable = r > 0.0f && std::isfinite(r);
    const int level = usable ? radiusClass(r) : 0;
    const WorkUnit* unit = WorkUnit::current();
    // The pre-pass places a sample at each of its points, so that which samples the map holds
    // after it does not depend on the order in which the threads shaded them.
    const LightingContext* lighting = context->lightingContext();
    const bool placing = lighting && lighting->rayKind == kLightMapPassRayKind;
    if (usable && !placing) {
        Sums sums;
        m.gather(p, n, r, level, unit, sums);
        if (sums.found() >= minimumSamples())
            return sums.mean();
    }

    // Too few: the sampler computes one at the point, with no lock held.
    IrradianceSample record;
    std::memset(&record, 0, sizeof record);
    record.position[0] = p.x;
    record.position[1] = p.y;
    record.position[2] = p.z;
    record.normal[0] = n.x;
    record.normal[1] = n.y;
    record.normal[2] = n.z;
    record.radius = r;
    encodeDirection(record.normal, record.normalCode);
    encodeDirection(record.normal, record.directionCode);
    Vector color;
    sampler->computeSample(color, context, value, &record);
    ++m.computed;
    try {
        m.keep(unit, record, {p, n, color});
    } catch (const std::bad_alloc&) {
        // Not kept (a later lookup here computes it again), but this one has its answer.
        return IrradianceColor{color.x, color.y, color.z};
    }
    if (!usable)
        return IrradianceColor{color.x, color.y, color.z};
    Sums sums;
    m.gather(p, n, r, level, unit, sums);
    if (sums.found() == 0)
        return IrradianceColor{color.x, color.y, color.z};
    return sums.mean();
}

void CoreIrradianceMap::setParams(int threadCount, const IrradianceMapParams* params,
                                  int clearSamples) {
    std::unique_lock<std::shared_mutex> hold(impl_->mutex);
    impl_->store.setParams(threadCount, params, clearSamples);
    if (clearSamples)
        impl_->forgetLocked();
}

int CoreIrradianceMap::clear() {
    std::unique_lock<std::shared_mutex> hold(impl_->mutex);
    impl_->store.clear();
    impl_->forgetLocked();
    return 0;
}

void CoreIrradianceMap::build(int flags) {
    impl_->settleAll();
    impl_->store.build(flags);
    if (impl_->stale) {
        std::unique_lock<std::shared_mutex> hold(impl_->mutex);
        impl_->resyncLocked();
    }
}

int CoreIrradianceMap::load(const char* fileName, int buildAfterLoad, float timeOffset) {
    impl_->settleAll();
    int r = impl_->store.load(fileName, buildAfterLoad, timeOffset);
    impl_->stale = true;
    return r;
}

const IrradianceMapParams* CoreIrradianceMap::getFileParams() {
    return impl_->store.getFileParams();
}

int CoreIrradianceMap::save(const char* fileName) {
    impl_->settleAll();
    return impl_->store.save(fileName);
}

int CoreIrradianceMap::merge(IrradianceMap* other, ProgressCallback* progress) {
    impl_->settleAll();
    int r = impl_->store.merge(other, progress);
    impl_->stale = true;
    return r;
}

const char* CoreIrradianceMap::getErrorText(int code) {
    return impl_->store.getErrorText(code);
}

IrradianceMapParams* CoreIrradianceMap::getParams() {
    return impl_->store.getParams();
}

int CoreIrradianceMap::enumerate(int first, IrradianceSampleCallback* callback) {
    impl_->settleAll();
    return impl_->store.enumerate(first, callback);
}

void CoreIrradianceMap::addSample(const IrradianceSample* sample) {
    if (!sample)
        return;
    impl_->keep(WorkUnit::current(), *sample, fromRecord(*sample));
}

PStream* CoreIrradianceMap::newReadStream() {
    impl_->settleAll();
    return impl_->store.newReadStream();
}

void CoreIrradianceMap::deleteReadStream(PStream* stream) {
    impl_->store.deleteReadStream(stream);
}

PStream* CoreIrradianceMap::newWriteStream() {
    impl_->settleAll();
    PStream* s = impl_->store.newWriteStream();
    if (s)
        impl_->stale = true;
    return s;
}

void CoreIrradianceMap::deleteWriteStream(PStream* stream) {
    impl_->store.deleteWriteStream(stream);
    impl_->stale = true;
}

int CoreIrradianceMap::mergeFile(const char* fileName, float timeOffset) {
    impl_->settleAll();
    int r = impl_->store.mergeFile(fileName, timeOffset);
    impl_->stale = true;
    return r;
}

} // namespace QUtils
