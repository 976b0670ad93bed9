// Segment-line ray tests on one core: 1000 hairs of 8 knots (7000 segment lines) made by hand,
// each tested against rays that pass near it, so that about half of the tests hit.
// Counters: "tests_per_s" (goal: at least 20 million); "vs_goal" = tests_per_s / 20e6;
// "ratio" = time per test / the floor, the bare ribbon test on the same segments copied into
// one flat array (what the segment line adds is finding its knots through its strand).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "plugins/fur/FurPrimitive.h"
#include "plugins/fur/HairStrand.h"
#include "plugins/fur/Ribbon.h"
#include "plugins/fur/SegmentLine.h"

namespace {

using namespace QUtils;
using Clock = std::chrono::steady_clock;

constexpr int kHairs = 1000;
constexpr int kKnots = 8;

struct Hairs {
    StaticFurPrimitive primitive{nullptr, nullptr, nullptr, nullptr};
    std::vector<Vector> arrays;
    std::vector<std::unique_ptr<StaticHairStrand>> strands;
    std::vector<std::unique_ptr<StaticHairSegmentLine>> segments;
    std::vector<RibbonSegment> flat;
    std::vector<RayHitRecord> rays; // one a segment

    Hairs() {
        primitive.parameters.numKnots = kKnots;
        std::mt19937 rng(3u);
        std::uniform_real_distribution<float> u(-1.0f, 1.0f);
        arrays.resize(size_t(kHairs) * 3 * kKnots);
        for (int h = 0; h < kHairs; ++h) {
            Vector* k = &arrays[size_t(h) * 3 * kKnots];
            Vector* a = k + kKnots;
            Vector* b = a + kKnots;
            Vector root(10.0f * u(rng), 10.0f * u(rng), 0.0f);
            for (int j = 0; j < kKnots; ++j) {
                k[j] = root + Vector(0.1f * float(j) * u(rng), 0.1f * float(j) * u(rng), float(j));
                a[j] = Vector(0.05f, 0.0f, 0.0f);
                b[j] = Vector(0.0f, 0.05f, 0.0f);
            }
            auto s = std::make_unique<StaticHairStrand>(nullptr, h, &primitive, k, a, b);
            s->segmentBase = h * (kKnots - 1);
            for (int j = 0; j + 1 < kKnots; ++j) {
                segments.push_back(
                    std::make_unique<StaticHairSegmentLine>(s.get(), s->segmentBase + j));
                flat.push_back(segments.back()->geometry());
                // A ray across the segment, passing up to twice the radius beside it.
                Vector at = k[j] + (k[j + 1] - k[j]) * (0.5f + 0.4f * u(rng)) +
                            Vector(0.1f * u(rng), 0.0f, 0.0f);
                RayHitRecord r;
                r.setRay(at - Vector(0.0f, 20.0f, 0.0f), Vector(0.0f, 1.0f, 0.01f * u(rng)));
                rays.push_back(r);
            }
            strands.push_back(std::move(s));
        }
    }
};

Hairs& hairs() {
    static Hairs h;
    return h;
}

double floorNsPerTest() {
    static double ns = [] {
        Hairs& h = hairs();
        const size_t n = h.flat.size();
        int hits = 0;
        auto start = Clock::now();
        const int rounds = 200;
        for (int r = 0; r < rounds; ++r) {
            for (size_t i = 0; i < n; ++i) {
                RibbonHit hit;
                hits += intersectStaticRibbon(h.flat[i], h.rays[i], -1e300, hit);
            }
        }
        benchmark::DoNotOptimize(hits);
        double t = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        return t / (double(rounds) * double(n));
    }();
    return ns;
}

void BM_SegmentLineRayTests(benchmark::State& state) {
    Hairs& h = hairs();
    const size_t n = h.segments.size();
    double floor = floorNsPerTest();
    int64_t tests = 0;
    int hits = 0;
    auto start = Clock::now();
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i) {
            RayHitRecord r = h.rays[i];
            hits += h.segments[i]->intersect(r);
        }
        tests += int64_t(n);
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    benchmark::DoNotOptimize(hits);
    double perSecond = double(tests) / seconds;
    state.counters["tests_per_s"] = perSecond;
    state.counters["ns_per_test"] = 1e9 / perSecond;
    state.counters["hit_fraction"] = double(hits) / double(tests);
    state.counters["floor_ns"] = floor;
    state.counters["vs_goal"] = perSecond / 20e6;
    state.counters["ratio"] = (1e9 / perSecond) / floor;
    state.SetItemsProcessed(tests);
}
BENCHMARK(BM_SegmentLineRayTests)->Unit(benchmark::kMicrosecond);

} // namespace
