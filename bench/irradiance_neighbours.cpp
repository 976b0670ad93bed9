// The neighbour passes alone, on one thread, over a position tree built once: 1e5
// samples in the uniform and clustered layouts, modes 2 and 3 (the default neighbour count).
// Each figure is the median of five passes with its range; the passes read no radius, so every
// pass does the same searches. Counter "ns_per_sample" (with "_lo"/"_hi"). Run two builds of
// this benchmark in turn to compare a change of the search.
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "bench_passes.h"
#include "irradiance/IrradianceMap.h"
#include "irradiance/LookupTree.h"
#include "irradiance/NeighbourPass.h"
#include "irradiance/Sequence.h"
#include "irradiance_samples.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_NeighbourPassOneThread(benchmark::State& state) {
    const int n = int(state.range(0));
    const int layout = int(state.range(1));
    const int mode = int(state.range(2));
    constexpr int kPasses = 5;
    std::mt19937 rng(1);
    std::vector<IrradianceSample> samples;
    samples.reserve(size_t(n));
    for (int i = 0; i < n; ++i)
        samples.push_back(irrbench::makeSample(rng, layout));
    std::vector<IrradianceSample*> list;
    for (IrradianceSample& s : samples)
        list.push_back(&s);
    Sequence<LookupTreeNode> nodes;
    const LookupTree tree = buildLookupTree(LookupTreeKind::Positions, list.data(), n, nodes, 1);
    const IrradianceMapParams params = defaultIrradianceMapParams();
    NeighbourPassSetup setup;
    setup.tree = &tree;
    setup.neighbourCount = params.neighbourCount;
    setup.interpolationSamples = unsigned(params.interpolationSamples);
    setup.threads = 1;
    std::vector<double> times;
    for (auto _ : state) {
        for (int p = 0; p < kPasses; ++p) {
            const auto start = Clock::now();
            if (mode == 3)
                nearestNeighbourRadii(setup);
            else
                quadrantNeighbourRadii(setup);
            times.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        }
        state.SetIterationTime(times.back());
    }
    benchmark::DoNotOptimize(samples[0].radius);
    benchpasses::report(state, "ns_per_sample", benchpasses::spreadOf(times), 1e9 / double(n));
    state.SetLabel(std::string(irrbench::layoutName(layout)) + ", mode " + std::to_string(mode));
}
BENCHMARK(BM_NeighbourPassOneThread)
    ->ArgsProduct({{100000}, {0, 2}, {2, 3}})
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

} // namespace
