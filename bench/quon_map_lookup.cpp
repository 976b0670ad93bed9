// Lookups a second in the core's irradiance map with 1e3 to 1e6 samples, against the physical
// limit of one random memory access (a pointer chase through 256 MiB):
// - BM_CoreMapLookup: samples spread at one density (so that a lookup finds about the same
//   number of neighbours), one radius. The goal: flat within 2x from 1e3 to 1e6 samples.
// - BM_CoreMapLookupRadii: six patches of samples whose spacing and lookup radius grow by ten
//   from one to the next (1e-3 to 1e2), so that every lookup again finds about a dozen
//   samples; mix 0 looks up one patch only, mix 1 goes round all six, radii over six decades
//   on one map. The goal: flat within 2x across counts and between the two mixes, measured
//   side by side in one run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "irradiance/IrradianceSample.h"
#include "standins/quon/CoreIrradianceMap.h"
#include "standins/quon/QuonContext.h"
#include "standins/quon/ShadingInterfaces.h"

namespace {

using QUtils::Vector;

// Nanoseconds of one dependent random load from main memory.
double memoryLatencyNs() {
    static double latency = [] {
        const size_t n = (256u << 20) / sizeof(size_t);
        std::vector<size_t> next(n);
        std::iota(next.begin(), next.end(), size_t(0));
        // Sattolo's shuffle: one cycle through every slot.
        std::mt19937_64 rng(5);
        for (size_t i = n - 1; i > 0; --i)
            std::swap(next[i], next[std::uniform_int_distribution<size_t>(0, i - 1)(rng)]);
        const size_t steps = 4u << 20;
        size_t at = 0;
        auto t0 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < steps; ++i)
            at = next[at];
        auto t1 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(at);
        return std::chrono::duration<double, std::nano>(t1 - t0).count() / double(steps);
    }();
    return latency;
}

void reportLookups(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations());
    const double latency = memoryLatencyNs();
    state.counters["ns_per_lookup"] =
        benchmark::Counter(double(state.iterations()) * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["memory_latency_ns"] = latency;
    // Lookups a second over random memory accesses a second: how many dependent loads of main
    // memory one lookup costs.
    state.counters["memory_accesses_per_lookup"] =
        benchmark::Counter(double(state.iterations()) * latency * 1e-9,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

class NoSampler final : public QUtils::IrradianceSampler {
public:
    Vector& computeSample(Vector& c, QUtils::QuonContext*, float, IrradianceSample* s) override {
        c = Vector(1, 1, 1);
        s->color = packRGBE(1, 1, 1);
        return c;
    }
    float getRadius() override { return 2.0f; }
};

void BM_CoreMapLookup(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    // One sample a unit of area: a square of side sqrt(count).
    const float side = std::sqrt(static_cast<float>(count));
    IrradianceMap* map = QUtils::newDefaultIrradianceMap();
    IrradianceMapParams params = defaultIrradianceMapParams();
    params.interpolationSamples = 1;
    map->setParams(1, &params, 1);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> pos(0.0f, side);
    for (int i = 0; i < count; ++i) {
        IrradianceSample s;
        std::memset(&s, 0, sizeof s);
        s.position[0] = pos(rng);
        s.position[1] = pos(rng);
        s.normal[2] = 1.0f;
        s.color = packRGBE(0.5f, 0.25f, 1.0f);
        map->addSample(&s);
    }
    map->build(kIrradianceBuildAll);
    std::vector<QUtils::QuonContext> queries(4096);
    for (auto& q : queries) {
        q.shade.point = Vector(pos(rng), pos(rng), 0.0f);
        q.shade.shadingNormal = Vector(0, 0, 1);
    }
    NoSampler sampler;
    // The first lookup makes the grid for the radius; it is not timed.
    benchmark::DoNotOptimize(map->lookup(&queries[0], &sampler, 0.0f, nullptr, 0));
    size_t i = 0;
    for (auto _ : state) {
        IrradianceColor c = map->lookup(&queries[i], &sampler, 0.0f, nullptr, 0);
        benchmark::DoNotOptimize(c);
        i = (i + 1) & (queries.size() - 1);
    }
    reportLookups(state);
    QUtils::deleteDefaultIrradianceMap(map);
}

class RadiusSampler final : public QUtils::IrradianceSampler {
public:
    Vector& computeSample(Vector& c, QUtils::QuonContext*, float, IrradianceSample* s) override {
        c = Vector(1, 1, 1);
        s->color = packRGBE(1, 1, 1);
        return c;
    }
    float getRadius() override { return radius; }
    float radius = 1.0f;
};

constexpr int kPatches = 6;

// The spacing of patch k; its samples are looked up with radius 2 x spacing.
float patchScale(int k) {
    return std::pow(10.0f, float(k - 3));
}

void BM_CoreMapLookupRadii(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool mixed = state.range(1) != 0;
    IrradianceMap* map = QUtils::newDefaultIrradianceMap();
    IrradianceMapParams params = defaultIrradianceMapParams();
    params.interpolationSamples = 1;
    map->setParams(1, &params, 1);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    // Patch k: a square of side sqrt(n) x scale starting at x = 1000 x scale, so that the
    // patches lie apart and each keeps its float precision.
    const int perPatch = count / kPatches;
    const float side = std::sqrt(static_cast<float>(perPatch));
    for (int k = 0; k < kPatches; ++k) {
        const float scale = patchScale(k);
        for (int i = 0; i < perPatch; ++i) {
            IrradianceSample s;
            std::memset(&s, 0, sizeof s);
            s.position[0] = 1000.0f * scale + unit(rng) * side * scale;
            s.position[1] = unit(rng) * side * scale;
            s.normal[2] = 1.0f;
            s.color = packRGBE(0.5f, 0.25f, 1.0f);
            map->addSample(&s);
        }
    }
    map->build(kIrradianceBuildAll);
    struct Query {
        QUtils::QuonContext context;
        float radius;
    };
    std::vector<Query> queries(4096);
    for (size_t i = 0; i < queries.size(); ++i) {
        const int k = mixed ? int(i % kPatches) : 3;
        const float scale = patchScale(k);
        Query& q = queries[i];
        q.context.shade.point =
            Vector(1000.0f * scale + unit(rng) * side * scale, unit(rng) * side * scale, 0.0f);
        q.context.shade.shadingNormal = Vector(0, 0, 1);
        q.radius = 2.0f * scale;
    }
    RadiusSampler sampler;
    // The first lookup of each radius makes its grid; they are not timed.
    for (size_t i = 0; i < kPatches; ++i) {
        sampler.radius = queries[i].radius;
        benchmark::DoNotOptimize(map->lookup(&queries[i].context, &sampler, 0.0f, nullptr, 0));
    }
    size_t i = 0;
    for (auto _ : state) {
        sampler.radius = queries[i].radius;
        IrradianceColor c = map->lookup(&queries[i].context, &sampler, 0.0f, nullptr, 0);
        benchmark::DoNotOptimize(c);
        i = (i + 1) & (queries.size() - 1);
    }
    reportLookups(state);
    QUtils::deleteDefaultIrradianceMap(map);
}

} // namespace

BENCHMARK(BM_CoreMapLookup)->Arg(1000)->Arg(10000)->Arg(100000)->Arg(1000000);
BENCHMARK(BM_CoreMapLookupRadii)
    ->ArgNames({"samples", "mix"})
    ->ArgsProduct({{1000, 10000, 100000, 1000000}, {0, 1}});
