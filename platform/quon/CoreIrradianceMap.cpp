#include "platform/quon/CoreIrradianceMap.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <deque>
#include <mutex>
#include <new>
#include <shared_mutex>
#include <vector>

#include "irradiance/DefaultIrradianceMap.h"
#include "irradiance/DirectionCode.h"
#include "platform/quon/QuonContext.h"
#include "platform/quon/SampleGrid.h"
#include "platform/quon/ShadingInterfaces.h"

namespace QUtils {

namespace {

// Cells are twice as wide as the radius they were made for, so a lookup visits at most two
// cells an axis; a radius this much smaller than that makes the grid again with finer cells.
constexpr float kCellPerRadius = 2.0f;
constexpr float kFinerCells = 0.25f;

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

} // namespace

float coreLookupWeight(float distance, float radius, float normalDot) {
    return (1.0f - distance / radius) * normalDot;
}

struct CoreIrradianceMap::Impl {
    DefaultIrradianceMap store;
    mutable std::shared_mutex mutex;
    std::deque<GridSample> samples;
    SampleGrid grid;
    // No cell width chosen yet (no lookup so far).
    bool gridSized = false;
    // The store changed behind the grid (load, merge, write stream): the grid is made again
    // from the store before the next lookup.
    std::atomic<bool> stale{false};
    std::atomic<long long> computed{0};

    // Under the exclusive lock.
    void addLocked(const GridSample& s) {
        samples.push_back(s);
        if (gridSized)
            grid.insert(s);
    }
    void regridLocked(float cell) {
        grid.reset(cell);
        gridSized = true;
        for (const GridSample& s : samples)
            grid.insert(s);
    }
    bool tooCoarse(float radius) const {
        return radius * kCellPerRadius < kFinerCells * grid.cellSize();
    }
    // Copies every sample of the store into the grid's list (exclusive lock).
    void resyncLocked() {
        samples.clear();
        struct Copy final : IrradianceSampleCallback {
            Impl* self;
            int visit(IrradianceSample* s) override {
                GridSample g;
                g.position = Vector(s->position[0], s->position[1], s->position[2]);
                g.normal = unitOrZero(Vector(s->normal[0], s->normal[1], s->normal[2]));
                float c[3];
                unpackRGBE(s->color, c);
                g.color = Vector(c[0], c[1], c[2]);
                self->samples.push_back(g);
                return 1;
            }
        } copy;
        copy.self = this;
        store.enumerate(0, &copy);
        if (gridSized)
            regridLocked(grid.cellSize());
        stale = false;
    }
    // Makes sure the grid is current and fine enough for `radius`.
    void prepare(float radius) {
        {
            std::shared_lock<std::shared_mutex> hold(mutex);
            if (!stale && gridSized && !tooCoarse(radius))
                return;
        }
        std::unique_lock<std::shared_mutex> hold(mutex);
        if (stale)
            resyncLocked();
        if (!gridSized || tooCoarse(radius))
            regridLocked(radius * kCellPerRadius);
    }
    // The samples within the radius that face the normal (shared lock held by the caller).
    void gather(const Vector& p, const Vector& n, float r, std::vector<Found>& out) const {
        out.clear();
        grid.forEachNear(p, r, [&](const GridSample& s) {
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
    int n = impl_->store.getParams()->neighbourCount;
    return std::clamp(n, 1, 64);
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
    if (usable) {
        m.prepare(r);
        std::shared_lock<std::shared_mutex> hold(m.mutex);
        m.gather(p, n, r, found);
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
        m.store.addSample(&record);
        std::unique_lock<std::shared_mutex> hold(m.mutex);
        m.addLocked({p, n, color});
    } catch (const std::bad_alloc&) {
        // Not kept (a later lookup here computes it again), but this one has its answer.
        return IrradianceColor{color.x, color.y, color.z};
    }
    if (!usable)
        return IrradianceColor{color.x, color.y, color.z};
    std::shared_lock<std::shared_mutex> hold(m.mutex);
    m.gather(p, n, r, found);
    if (found.empty())
        return IrradianceColor{color.x, color.y, color.z};
    return Impl::mean(found);
}

void CoreIrradianceMap::setParams(int threadCount, const IrradianceMapParams* params,
                                  int clearSamples) {
    impl_->store.setParams(threadCount, params, clearSamples);
    if (clearSamples) {
        std::unique_lock<std::shared_mutex> hold(impl_->mutex);
        impl_->samples.clear();
        impl_->gridSized = false;
        impl_->grid.reset(1.0f);
        impl_->stale = false;
    }
}

int CoreIrradianceMap::clear() {
    impl_->store.clear();
    std::unique_lock<std::shared_mutex> hold(impl_->mutex);
    impl_->samples.clear();
    impl_->gridSized = false;
    impl_->grid.reset(1.0f);
    impl_->stale = false;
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
    impl_->store.addSample(sample);
    GridSample g;
    g.position = Vector(sample->position[0], sample->position[1], sample->position[2]);
    g.normal = unitOrZero(Vector(sample->normal[0], sample->normal[1], sample->normal[2]));
    float c[3];
    unpackRGBE(sample->color, c);
    g.color = Vector(c[0], c[1], c[2]);
    std::unique_lock<std::shared_mutex> hold(impl_->mutex);
    impl_->addLocked(g);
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
