// merge of n samples from another map into a new map against memcpy of n x 84 bytes.
// Counter "time_ratio" = merge time / memcpy time into a buffer already in use (1.0 is the
// limit; the goal is within 3); "fresh_ratio" = merge time / memcpy time into newly allocated
// memory, which pays the same first touch of the pages as the merge's new blocks.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "irradiance/IrradianceMap.h"
#include "irradiance_samples.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void BM_Merge(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    IrradianceMap* source = QUtils::newDefaultIrradianceMap();
    irrbench::fillMap(*source, n, irrbench::Uniform);
    std::vector<char> from(84ULL * n, 'a');
    std::vector<char> to(84ULL * n, 'b');
    double mergeTime = 0;
    double copyTime = 0;
    double freshTime = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        std::memcpy(to.data(), from.data(), from.size());
        benchmark::DoNotOptimize(to.data());
        copyTime += seconds(Clock::now() - start);

        start = Clock::now();
        char* fresh = static_cast<char*>(std::malloc(from.size()));
        std::memcpy(fresh, from.data(), from.size());
        benchmark::DoNotOptimize(fresh);
        std::free(fresh);
        freshTime += seconds(Clock::now() - start);

        IrradianceMap* target = QUtils::newDefaultIrradianceMap();
        start = Clock::now();
        target->merge(source, nullptr);
        const double t = seconds(Clock::now() - start);
        QUtils::deleteDefaultIrradianceMap(target);
        mergeTime += t;
        state.SetIterationTime(t);
    }
    QUtils::deleteDefaultIrradianceMap(source);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 84LL * n);
    state.counters["time_ratio"] = mergeTime / copyTime;
    state.counters["fresh_ratio"] = mergeTime / freshTime;
}
BENCHMARK(BM_Merge)->Arg(100000)->Arg(1000000)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
