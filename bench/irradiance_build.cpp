// build(0x7fff) in neighbour modes 2 and 3 over 1e4 to 4e6 samples in four position layouts.
// Counter "ns_per_nlogn" = build time / (n log2 n), the median over the builds after one untimed
// build ("_lo", "_hi" their range); "vs_1e4" = that figure over the one of the same layout and
// mode at 1e4 samples (the goal is at most 2 up to 4e6). BM_NeighbourThreads
// sets the build on all cores against the same build on one thread, three of each taken in turn:
// "speedup" = median one-thread time / median all-core time (the goal is at least 6 on 8
// cores), "pass_speedup" with "_lo"/"_hi" the median and range of each pair's ratio, and
// "ceiling" (with its range) the machine's own speed-up on the same loop shape of pure
// arithmetic in the same run, against which the speed-up is read.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "bench_passes.h"
#include "common/ParallelFor.h"
#include "irradiance/DefaultIrradianceMap.h"
#include "irradiance/IrradianceMap.h"
#include "irradiance_samples.h"

namespace {

using Clock = std::chrono::steady_clock;

IrradianceMap* newFilledMap(int n, int layout, int mode) {
    IrradianceMap* map = QUtils::newDefaultIrradianceMap();
    IrradianceMapParams p = defaultIrradianceMapParams();
    p.neighbourMode = mode;
    map->setParams(1, &p, 0);
    irrbench::fillMap(*map, n, layout);
    return map;
}

double timedBuild(IrradianceMap& map) {
    const auto start = Clock::now();
    map.build(kIrradianceBuildAll);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_Build(benchmark::State& state) {
    static std::map<std::pair<int, int>, double> at1e4;
    const int n = static_cast<int>(state.range(0));
    const int layout = static_cast<int>(state.range(1));
    const int mode = static_cast<int>(state.range(2));
    IrradianceMap* map = newFilledMap(n, layout, mode);
    // One build untimed: the node blocks there for every timed build to reuse.
    timedBuild(*map);
    std::vector<double> times;
    for (auto _ : state) {
        const double t = timedBuild(*map);
        times.push_back(t);
        state.SetIterationTime(t);
    }
    QUtils::deleteDefaultIrradianceMap(map);
    const double nlogn = static_cast<double>(n) * std::log2(static_cast<double>(n));
    const benchpasses::Spread spread = benchpasses::spreadOf(times);
    const double perNLogN = spread.median / nlogn * 1e9;
    benchpasses::report(state, "ns_per_nlogn", spread, 1e9 / nlogn);
    if (n == 10000)
        at1e4[{layout, mode}] = perNLogN;
    if (at1e4.count({layout, mode}))
        state.counters["vs_1e4"] = perNLogN / at1e4[{layout, mode}];
    state.SetLabel(std::string(irrbench::layoutName(layout)) + ", mode " + std::to_string(mode));
}
// Sizes outermost, so each layout's 1e4 figure is there before its larger sizes.
BENCHMARK(BM_Build)
    ->ArgsProduct({{10000, 100000, 1000000, 4000000}, {0, 1, 2, 3}, {2, 3}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The machine's ceiling for the build's loop shape: chunks of indices over n handed out from a
// shared counter on all cores, each index a fixed piece of pure arithmetic, the whole as long on
// one thread as the build itself.
benchpasses::Spread chunkCeiling(size_t n, double onePassSeconds, int passes) {
    const uint64_t steps = benchpasses::stepsFor(onePassSeconds / double(n));
    auto timed = [&](unsigned threads) {
        std::atomic<uint64_t> sink{0};
        const auto start = Clock::now();
        parallelFor(
            n, 512,
            [&] {
                return [&](size_t first, size_t last) {
                    double s = 0.0;
                    for (size_t i = first; i < last; ++i)
                        s += benchpasses::arithmetic(steps, double(i));
                    sink.fetch_add(uint64_t(s));
                };
            },
            threads);
        benchmark::DoNotOptimize(sink.load());
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    std::vector<double> ratios;
    for (int p = 0; p < passes; ++p) {
        const double one = timed(1);
        ratios.push_back(one / timed(0));
    }
    return benchpasses::spreadOf(ratios);
}

void BM_NeighbourThreads(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int layout = static_cast<int>(state.range(1));
    const int mode = static_cast<int>(state.range(2));
    constexpr int kPasses = 3;
    IrradianceMap* map = newFilledMap(n, layout, mode);
    auto& impl = *static_cast<DefaultIrradianceMap*>(map);
    std::vector<double> one, all, ratios;
    for (auto _ : state) {
        // One-thread and all-core builds taken in turn, so both see the same machine.
        for (int p = 0; p < kPasses; ++p) {
            impl.setBuildThreads(1);
            one.push_back(timedBuild(*map));
            impl.setBuildThreads(0);
            all.push_back(timedBuild(*map));
            ratios.push_back(one.back() / all.back());
        }
        state.SetIterationTime(all.back());
    }
    QUtils::deleteDefaultIrradianceMap(map);
    const benchpasses::Spread oneTime = benchpasses::spreadOf(one);
    const benchpasses::Spread allTime = benchpasses::spreadOf(all);
    state.counters["speedup"] = oneTime.median / allTime.median;
    benchpasses::report(state, "pass_speedup", benchpasses::spreadOf(ratios));
    benchpasses::report(state, "ceiling", chunkCeiling(size_t(n), oneTime.median, kPasses));
    state.counters["ms_1"] = oneTime.median * 1e3;
    state.counters["ms_all"] = allTime.median * 1e3;
    state.counters["cores"] = std::thread::hardware_concurrency();
    state.SetLabel(std::string(irrbench::layoutName(layout)) + ", mode " + std::to_string(mode));
}
BENCHMARK(BM_NeighbourThreads)
    ->ArgsProduct({{1000000}, {0, 1, 2, 3}, {2, 3}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
