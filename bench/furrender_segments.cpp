// Segment-line ray tests on one core: 1000 hairs of 8 knots (7000 segment lines) made by hand,
// each tested against rays that pass near it, so that about half of the tests hit.
// Counters: "tests_per_s" (goal: at least 20 million); "vs_goal" = tests_per_s / 20e6;
// "ratio" = time per test / the floor, the bare ribbon test on the same segments copied into
// one flat array (what the segment line adds is finding its knots through its strand). One
// untimed pass of each first; then passes of the two taken in turn, kPasses an iteration:
// "tests_per_s" and "ratio" are the medians over all passes, "_lo" and "_hi" their range.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "bench_passes.h"
#include "plugins/fur/render/FurPrimitive.h"
#include "plugins/fur/render/HairStrand.h"
#include "plugins/fur/render/Ribbon.h"
#include "plugins/fur/render/SegmentLine.h"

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
                segments.back()->keepLine(); // as an expansion does, its knots final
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

// Timed passes an iteration of each kind: a spread even where the harness runs few iterations.
constexpr int kPasses = 5;

// One pass over every segment: the seconds it takes, its hits added to `hits`.
double floorPass(const Hairs& h, int& hits) {
    const size_t n = h.flat.size();
    const auto start = Clock::now();
    for (size_t i = 0; i < n; ++i) {
        RibbonHit hit;
        hits += intersectStaticRibbon(h.flat[i], h.rays[i], -1e300, hit);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double segmentPass(const Hairs& h, int& hits) {
    const size_t n = h.segments.size();
    const auto start = Clock::now();
    for (size_t i = 0; i < n; ++i) {
        RayHitRecord r = h.rays[i];
        hits += h.segments[i]->intersect(r);
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_SegmentLineRayTests(benchmark::State& state) {
    Hairs& h = hairs();
    const double n = double(h.segments.size());
    int floorHits = 0, hits = 0;
    floorPass(h, floorHits);
    segmentPass(h, hits);
    hits = 0;
    std::vector<double> perSecond, ratio, floorNs;
    int64_t tests = 0;
    for (auto _ : state) {
        double timed = 0.0;
        for (int p = 0; p < kPasses; ++p) {
            const double floor = floorPass(h, floorHits);
            const double t = segmentPass(h, hits);
            perSecond.push_back(n / t);
            ratio.push_back(t / floor);
            floorNs.push_back(floor * 1e9 / n);
            timed += t;
        }
        state.SetIterationTime(timed);
        tests += int64_t(kPasses) * int64_t(n);
    }
    benchmark::DoNotOptimize(floorHits);
    using benchpasses::spreadOf;
    const double median = spreadOf(perSecond).median;
    benchpasses::report(state, "tests_per_s", spreadOf(perSecond));
    state.counters["ns_per_test"] = 1e9 / median;
    state.counters["hit_fraction"] = double(hits) / double(tests);
    state.counters["floor_ns"] = spreadOf(floorNs).median;
    state.counters["vs_goal"] = median / 20e6;
    benchpasses::report(state, "ratio", spreadOf(ratio));
    state.SetItemsProcessed(tests);
}
BENCHMARK(BM_SegmentLineRayTests)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace
