// build(0x7fff) in neighbour modes 2 and 3 over 1e4 to 4e6 samples in four position layouts.
// Counter "ns_per_nlogn" = build time / (n log2 n); "vs_1e4" = that figure over the one of the
// same layout and mode at 1e4 samples (the goal is at most 2 up to 4e6). BM_NeighbourThreads
// sets the build on all cores against the same build on one thread: "speedup" (the goal is at
// least 6 on 8 cores, where the limit is the number of cores).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <map>
#include <thread>
#include <utility>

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
    double total = 0;
    for (auto _ : state) {
        const double t = timedBuild(*map);
        total += t;
        state.SetIterationTime(t);
    }
    QUtils::deleteDefaultIrradianceMap(map);
    const double nlogn = static_cast<double>(n) * std::log2(static_cast<double>(n));
    const double perNLogN = total / static_cast<double>(state.iterations()) / nlogn * 1e9;
    state.counters["ns_per_nlogn"] = perNLogN;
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

void BM_NeighbourThreads(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int layout = static_cast<int>(state.range(1));
    const int mode = static_cast<int>(state.range(2));
    IrradianceMap* map = newFilledMap(n, layout, mode);
    auto& impl = *static_cast<DefaultIrradianceMap*>(map);
    double one = 0;
    double all = 0;
    for (auto _ : state) {
        impl.setBuildThreads(1);
        one += timedBuild(*map);
        impl.setBuildThreads(0);
        const double t = timedBuild(*map);
        all += t;
        state.SetIterationTime(t);
    }
    QUtils::deleteDefaultIrradianceMap(map);
    state.counters["speedup"] = one / all;
    state.counters["cores"] = std::thread::hardware_concurrency();
    state.SetLabel(std::string(irrbench::layoutName(layout)) + ", mode " + std::to_string(mode));
}
BENCHMARK(BM_NeighbourThreads)
    ->ArgsProduct({{1000000}, {0, 1, 2, 3}, {2, 3}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
