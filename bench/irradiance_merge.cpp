// merge of n samples from another map into a new map against memcpy of n x 84 bytes.
// Counter "time_ratio" = merge time / memcpy time into a buffer already in use (1.0 is the
// limit; the goal is within 3); "fresh_ratio" = merge time / memcpy time into newly allocated
// memory, which pays the same first touch of the pages as the merge's new blocks. One untimed
// pass first leaves the allocator and the caches as every later pass finds them; then kPasses
// passes an iteration; each ratio is the median over all passes, "_lo" and "_hi" their range.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench_passes.h"
#include "irradiance/IrradianceMap.h"
#include "irradiance_samples.h"

namespace {

using Clock = std::chrono::steady_clock;
// Timed passes an iteration: a spread even where the harness runs one iteration.
constexpr int kPasses = 3;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_Merge(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    IrradianceMap* source = QUtils::newDefaultIrradianceMap();
    irrbench::fillMap(*source, n, irrbench::Uniform);
    std::vector<char> from(84ULL * n, 'a');
    std::vector<char> to(84ULL * n, 'b');
    // One pass of each, untimed.
    auto copyInUse = [&] {
        const auto start = Clock::now();
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        return seconds(Clock::now() - start);
    };
    auto copyFresh = [&] {
        const auto start = Clock::now();
        char* fresh = static_cast<char*>(std::malloc(from.size()));
        std::memcpy(fresh, from.data(), from.size());
        benchmark::DoNotOptimize(fresh);
        std::free(fresh);
        return seconds(Clock::now() - start);
    };
    auto merge = [&] {
        IrradianceMap* target = QUtils::newDefaultIrradianceMap();
        const auto start = Clock::now();
        target->merge(source, nullptr);
        const double t = seconds(Clock::now() - start);
        QUtils::deleteDefaultIrradianceMap(target);
        return t;
    };
    copyInUse();
    copyFresh();
    merge();
    std::vector<double> ratios, freshRatios;
    for (auto _ : state) {
        double timed = 0.0;
        for (int pass = 0; pass < kPasses; ++pass) {
            const double copy = copyInUse();
            const double fresh = copyFresh();
            const double t = merge();
            ratios.push_back(t / copy);
            freshRatios.push_back(t / fresh);
            timed += t;
        }
        state.SetIterationTime(timed);
    }
    QUtils::deleteDefaultIrradianceMap(source);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPasses * 84LL * n);
    benchpasses::report(state, "time_ratio", benchpasses::spreadOf(ratios));
    benchpasses::report(state, "fresh_ratio", benchpasses::spreadOf(freshRatios));
}
BENCHMARK(BM_Merge)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
