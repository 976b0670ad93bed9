#include "platform/quon/CoreIrradianceMap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <vector>

#include "irradiance/DefaultIrradianceMap.h"
#include "irradiance/DirectionCode.h"
#include "platform/quon/LightingContext.h"
#include "platform/quon/SampleGrid.h"
#include "platform/quon/ShadingInterfaces.h"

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

// One sample found by a lookup, with what the mean needs.
struct Found {
    const GridSample* sample;
    float weight;
};

// Orders found samples by their bits, so that the mean does not depend on the order in which
// samples arrived (or on the thread that added them).
bool foundBefore(const Found& a, const Found& b) {
    const float ka[6] = {a.sample->position.x, a.sample->position.y, a.sample->position.z,
                         a.sample->color.x,    a.sample->color.y,    a.sample->color.z};
    const float kb[6] = {b.sample->position.x, b.sample->position.y, b.sample->position.z,
                         b.sample->color.x,    b.sample->color.y,    b.sample->color.z};
    return std::memcmp(ka, kb, sizeof ka) < 0;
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

} // namespace

float coreLookupWeight(float distance, float radius, float normalDot) {
    return (1.0f - distance / radius) * normalDot;
}

struct CoreIrradianceMap::Impl {
    DefaultIrradianceMap store;
    // Guards everything below and the store's sample list: lookups read under the shared
    // lock, every add (to the store too) happens under the exclusive one.
    mutable std::shared_mutex mutex;
    // Every sample, from which a grid of a new radius class is made.
    std::vector<GridSample> samples;
    // One grid over all samples for each radius class lookups asked for so far, made at the
    // first lookup of its class and kept up to date by every add after that.
    std::map<int, SampleGrid> grids;
    // The store changed behind the grids (load, merge, write stream): they are made again
    // from the store before the next lookup.
    std::atomic<bool> stale{false};
    std::atomic<long long> computed{0};

    // Under the exclusive lock.
    void addLocked(const GridSample& s) {
        samples.push_back(s);
        for (auto& [level, grid] : grids)
            grid.insert(s);
    }
    void fill(SampleGrid& grid, int level) const {
        grid.reset(std::ldexp(1.0, level));
        for (const GridSample& s : samples)
            grid.insert(s);
    }
    void forgetLocked() {
        samples.clear();
        grids.clear();
        stale = false;
    }
    // Copies every sample of the store into the lookups' list (exclusive lock).
    void resyncLocked() {
        samples.clear();
        struct Copy final : IrradianceSampleCallback {
            Impl* self;
            int visit(IrradianceSample* s) override {
                self->samples.push_back(fromRecord(*s));
                return 1;
            }
        } copy;
        copy.self = this;
        store.enumerate(0, &copy);
        for (auto& [level, grid] : grids)
            fill(grid, level);
        stale = false;
    }
    // Makes sure the samples are current and a grid of the radius class exists.
    void prepare(int level) {
        {
            std::shared_lock<std::shared_mutex> hold(mutex);
            if (!stale && grids.count(level))
                return;
        }
        std::unique_lock<std::shared_mutex> hold(mutex);
        if (stale)
            resyncLocked();
        if (!grids.count(level))
            fill(grids[level], level);
    }
    // The samples within the radius that face the normal (shared lock held by the caller).
    void gather(const Vector& p, const Vector& n, float r, int level,
                std::vector<Found>& out) const {
        out.clear();
        auto at = grids.find(level);
        if (at == grids.end())
            return;
        at->second.forEachNear(p, r, [&](const GridSample& s) {
            Vector d = s.position - p;
            float dist = std::sqrt(dot(d, d));
            if (!(dist < r))
                return;
            float m = dot(n, s.normal);
            if (!(m > 0.0f))
                return;
            out.push_back({&s, coreLookupWeight(dist, r, m)});
        });
    }
    static IrradianceColor mean(std::vector<Found>& found) {
        std::sort(found.begin(), found.end(), foundBefore);
        double w = 0.0, r = 0.0, g = 0.0, b = 0.0;
        for (const Found& f : found) {
            w += f.weight;
            r += double(f.weight) * f.sample->color.x;
            g += double(f.weight) * f.sample->color.y;
            b += double(f.weight) * f.sample->color.z;
        }
        if (!(w > 0.0))
            return IrradianceColor{0.0f, 0.0f, 0.0f};
        return IrradianceColor{float(r / w), float(g / w), float(b / w)};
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
    std::vector<Found> found;
    const bool usable = r > 0.0f && std::isfinite(r);
    const int level = usable ? radiusClass(r) : 0;
    // The pre-pass places a sample at each of its points, so that which samples the map holds
    // after it does not depend on the order in which the threads shaded them.
    const LightingContext* lighting = context->lightingContext();
    const bool placing = lighting && lighting->rayKind == kLightMapPassRayKind;
    if (usable && !placing) {
        m.prepare(level);
        std::shared_lock<std::shared_mutex> hold(m.mutex);
        m.gather(p, n, r, level, found);
        if (static_cast<int>(found.size()) >= minimumSamples())
            return Impl::mean(found);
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
        // The store's own add is meant for one thread at a time: it goes under this lock.
        std::unique_lock<std::shared_mutex> hold(m.mutex);
        m.store.addSample(&record);
        m.addLocked({p, n, color});
    } catch (const std::bad_alloc&) {
        // Not kept (a later lookup here computes it again), but this one has its answer.
        return IrradianceColor{color.x, color.y, color.z};
    }
    if (!usable)
        return IrradianceColor{color.x, color.y, color.z};
    std::shared_lock<std::shared_mutex> hold(m.mutex);
    m.gather(p, n, r, level, found);
    if (found.empty())
        return IrradianceColor{color.x, color.y, color.z};
    return Impl::mean(found);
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
    impl_->store.build(flags);
    if (impl_->stale) {
        std::unique_lock<std::shared_mutex> hold(impl_->mutex);
        impl_->resyncLocked();
    }
}

int CoreIrradianceMap::load(const char* fileName, int buildAfterLoad, float timeOffset) {
    int r = impl_->store.load(fileName, buildAfterLoad, timeOffset);
    impl_->stale = true;
    return r;
}

const IrradianceMapParams* CoreIrradianceMap::getFileParams() {
    return impl_->store.getFileParams();
}

int CoreIrradianceMap::save(const char* fileName) {
    return impl_->store.save(fileName);
}

int CoreIrradianceMap::merge(IrradianceMap* other, ProgressCallback* progress) {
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
    return impl_->store.enumerate(first, callback);
}

void CoreIrradianceMap::addSample(const IrradianceSample* sample) {
    if (!sample)
        return;
    std::unique_lock<std::shared_mutex> hold(impl_->mutex);
    impl_->store.addSample(sample);
    impl_->addLocked(fromRecord(*sample));
}

PStream* CoreIrradianceMap::newReadStream() {
    return impl_->store.newReadStream();
}

void CoreIrradianceMap::deleteReadStream(PStream* stream) {
    impl_->store.deleteReadStream(stream);
}

PStream* CoreIrradianceMap::newWriteStream() {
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
    int r = impl_->store.mergeFile(fileName, timeOffset);
    impl_->stale = true;
    return r;
}

} // namespace QUtils
