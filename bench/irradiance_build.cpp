// build(0x7fff) in neighbour modes 2 and 3 over 1e4 to 1e6 samples in four position layouts.
// Counter "ns_per_nlogn" = build time / (n log2 n); the goal is flat within 2x across sizes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>

#include "irradiance/IrradianceMap.h"
#include "irradiance_samples.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_Build(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    const int layout = static_cast<int>(state.range(1));
    const int mode = static_cast<int>(state.range(2));
    IrradianceMap* map = QUtils::newDefaultIrradianceMap();
    IrradianceMapParams p = defaultIrradianceMapParams();
    p.neighbourMode = mode;
    map->setParams(1, &p, 0);
    irrbench::fillMap(*map, n, layout);
    double total = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        map->build(kIrradianceBuildAll);
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        total += t;
        state.SetIterationTime(t);
    }
    QUtils::deleteDefaultIrradianceMap(map);
    const double nlogn = static_cast<double>(n) * std::log2(static_cast<double>(n));
    state.counters["ns_per_nlogn"] = total / static_cast<double>(state.iterations()) / nlogn * 1e9;
    state.SetLabel(std::string(irrbench::layoutName(layout)) + ", mode " + std::to_string(mode));
}
BENCHMARK(BM_Build)
    ->ArgsProduct({{10000, 100000, 1000000}, {0, 1, 2, 3}, {2, 3}})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
