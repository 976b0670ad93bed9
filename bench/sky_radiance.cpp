// Sky radiance evaluations of the daylight model over a fixed set of view directions (a fifth of
// them below the horizon), on one core. Counters: "ns_per_eval"; "goal" = ns_per_eval / 100
// (the goal is under 100 ns an evaluation, so <= 1 meets it); "ratio" = time / the floor, the
// one acos and six exp calls (a pair per Perez function) that any evaluation has to make.
#include "plugins/sky/SunSkyModel.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

std::vector<QUtils::Vector3> directions() {
    std::vector<QUtils::Vector3> out;
    for (int i = 0; i < 4096; ++i) {
        const double elevation = -0.4 + 2.0 * (i % 64) / 64.0;
        const double azimuth = 6.283185307 * (i / 64) / 64.0;
        out.push_back({static_cast<float>(std::cos(elevation) * std::cos(azimuth)),
                       static_cast<float>(std::cos(elevation) * std::sin(azimuth)),
                       static_cast<float>(std::sin(elevation))});
    }
    return out;
}

double g_floorNs = 0.0;

template <class F> double nsPerEval(benchmark::State& state, size_t perIteration, F&& body) {
    double total = 0.0;
    for (auto _ : state) {
        const auto start = Clock::now();
        body();
        total += std::chrono::duration<double>(Clock::now() - start).count();
    }
    return total * 1e9 / (static_cast<double>(state.iterations()) * perIteration);
}

void BM_TranscendentalFloor(benchmark::State& state) {
    const std::vector<QUtils::Vector3> dirs = directions();
    float sink = 0.0f;
    const double ns = nsPerEval(state, dirs.size(), [&] {
        for (const QUtils::Vector3& d : dirs) {
            const float g = std::acos(std::fmin(std::fmax(d.x, -1.0f), 1.0f));
            const float c = std::fmax(d.z, 0.001f);
            for (int k = 0; k < 3; ++k)
                sink += std::exp(-0.3f * k / c) * std::exp(-2.0f * g + k);
        }
        benchmark::DoNotOptimize(sink);
    });
    g_floorNs = ns;
    state.counters["ns_per_eval"] = ns;
}

void BM_SkyRadiance(benchmark::State& state) {
    SunSkyParams params;
    params.exposureModeFlag = static_cast<int>(state.range(0));
    SunSkyModelHolder holder;
    holder.setupSunSkyModel(params);
    const std::vector<QUtils::Vector3> dirs = directions();
    const double ns = nsPerEval(state, dirs.size(), [&] {
        for (const QUtils::Vector3& d : dirs)
            benchmark::DoNotOptimize(holder.skyRadiance(d, 1e4f));
    });
    state.counters["ns_per_eval"] = ns;
    state.counters["goal"] = ns / 100.0;
    if (g_floorNs > 0.0)
        state.counters["ratio"] = ns / g_floorNs;
}

} // namespace

BENCHMARK(BM_TranscendentalFloor);
BENCHMARK(BM_SkyRadiance)->ArgName("exposure_mode")->Arg(0)->Arg(1);
