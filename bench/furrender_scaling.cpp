// The fur's ray work on many cores and over many hairs, timed on the ray server alone (the
// primitive's set-up, which generates every hair once, is outside the timings): 128 x 128
// camera rays from above at an angle onto a 10 x 10 plane of 1000 triangles with 8-knot hairs.
//
// BM_FurRaysOnAllCores (100k hairs): the first pass over a fresh primitive, which grows the
// tree where the rays go, on one thread and on all cores (a fresh primitive each, three of
// each); then three pairs of passes over each grown tree on one thread and on all cores. One
// untimed fur grown and traced first leaves the heap's pages and the pools as every later fur
// finds them, so that the first growing pass does not pay their first touch alone.
// Counters: "speedup_growing" and "speedup_grown" = time on one thread / time on all cores
// (medians, with their range "_lo"/"_hi" over the iterations and the pairs); "cpu_growing" and
// "cpu_grown" = the process's CPU time on all cores / on one thread (1 when threads add no work
// of their own: lock waits and cache traffic raise it); "ceiling" = the machine's own speed-up
// in the same run on the same loop shape (rows handed out one at a time to threads started at a
// gate) of pure arithmetic as long as a grown pass: a speed-up is read against it.
// BM_FurRayCostByHairCount: a grown tree's time a ray on one thread at 10, 100 and 1000 hairs
// a face (1e4, 1e5, 1e6 hairs), the median of a pass on every core (at least seven) each with its
// range.
// Counters "ns_per_ray_1e4" etc., "ratio_1e6_vs_1e4" of the medians and "pass_ratio_1e6_vs_1e4"
// the median and range of the ratio within each round of passes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "bench_passes.h"
#include "furrender_rays.h"

namespace {

using namespace QUtils;
using namespace furbench;

using benchpasses::allCores;
constexpr int kGrownPasses = 3;

void BM_FurRaysOnAllCores(benchmark::State& state) {
    const int cores = allCores();
    std::vector<double> grow1, growN, growCpu1, growCpuN, grown1, grownN, grownRatio, grownCpu;
    // Each grown tree is timed on one thread and on all cores in turn, several times, so that
    // both figures come from the same tree: a grown tree's speed depends on where its memory
    // lies, which differs between two trees built alike.
    // One-thread passes go round the cores, which need not be alike (benchpasses::OnCore).
    int nextCore = 0;
    auto grownPasses = [&](Fur& fur) {
        for (int p = 0; p < kGrownPasses; ++p) {
            PassTime one = pass(fur, 1, nextCore++), all = pass(fur, cores);
            grown1.push_back(one.wall);
            grownN.push_back(all.wall);
            grownRatio.push_back(one.wall / all.wall);
            grownCpu.push_back(all.cpu / one.cpu);
        }
    };
    {
        Fur warm(100);
        pass(warm, cores);
        pass(warm, 1);
    }
    for (auto _ : state) {
        {
            Fur fur(100);
            PassTime g = pass(fur, 1, nextCore++);
            grow1.push_back(g.wall), growCpu1.push_back(g.cpu);
            grownPasses(fur);
        }
        {
            Fur fur(100);
            PassTime g = pass(fur, cores);
            growN.push_back(g.wall), growCpuN.push_back(g.cpu);
            grownPasses(fur);
        }
    }
    using benchpasses::spreadOf;
    const double rays = double(kWidth) * kHeight;
    state.counters["threads"] = cores;
    state.counters["speedup_growing"] = spreadOf(grow1).median / spreadOf(growN).median;
    std::vector<double> growRatio;
    for (size_t i = 0; i < grow1.size() && i < growN.size(); ++i)
        growRatio.push_back(grow1[i] / growN[i]);
    const benchpasses::Spread growing = spreadOf(growRatio);
    state.counters["speedup_growing_lo"] = growing.low;
    state.counters["speedup_growing_hi"] = growing.high;
    state.counters["cpu_growing"] = spreadOf(growCpuN).median / spreadOf(growCpu1).median;
    benchpasses::report(state, "speedup_grown", spreadOf(grownRatio));
    benchpasses::report(state, "cpu_grown", spreadOf(grownCpu));
    benchpasses::report(state, "ns_per_ray_growing_1", spreadOf(grow1), 1e9 / rays);
    const benchpasses::Spread one = spreadOf(grown1);
    benchpasses::report(state, "ns_per_ray_grown_1", one, 1e9 / rays);
    benchpasses::report(state, "ceiling", benchpasses::ceiling(cores, kHeight, one.median));
}
BENCHMARK(BM_FurRaysOnAllCores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The three trees are held together and their grown passes taken in turn, so that a quiet or
// busy moment of the machine falls on all three alike; each figure is a median of the passes.
// A round's three passes run on one core, and the rounds go round the cores.
void BM_FurRayCostByHairCount(benchmark::State& state) {
    const int passes = std::max(7, allCores());
    const int perFace[3] = {10, 100, 1000};
    std::vector<double> ns[3], ratio;
    for (auto _ : state) {
        std::unique_ptr<Fur> furs[3];
        for (int i = 0; i < 3; ++i) {
            furs[i] = std::make_unique<Fur>(perFace[i]);
            pass(*furs[i], 1); // grows the tree
        }
        for (int p = 0; p < passes; ++p) {
            double t[3];
            for (int i = 0; i < 3; ++i)
                ns[i].push_back(t[i] = pass(*furs[i], 1, p).wall);
            ratio.push_back(t[2] / t[0]);
        }
    }
    using benchpasses::spreadOf;
    const double perRay = 1e9 / (double(kWidth) * kHeight);
    benchpasses::report(state, "ns_per_ray_1e4", spreadOf(ns[0]), perRay);
    benchpasses::report(state, "ns_per_ray_1e5", spreadOf(ns[1]), perRay);
    benchpasses::report(state, "ns_per_ray_1e6", spreadOf(ns[2]), perRay);
    state.counters["ratio_1e6_vs_1e4"] = spreadOf(ns[2]).median / spreadOf(ns[0]).median;
    benchpasses::report(state, "pass_ratio_1e6_vs_1e4", spreadOf(ratio));
}
BENCHMARK(BM_FurRayCostByHairCount)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
