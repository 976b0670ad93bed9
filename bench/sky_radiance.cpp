// Sky radiance evaluations of the daylight model over a fixed set of view directions (a fifth of
// them below the horizon), on one core. Counters: "ns_per_eval"; "goal" = ns_per_eval / 100
// (the goal is under 100 ns an evaluation, so <= 1 meets it); "ratio" = time / the floor, the
// one acos and six exp calls (a pair per Perez function) that any evaluation has to make, each
// round of evaluations timed in turn with a round of the floor; medians over the rounds with
// their middle halves ("_lo", "_hi": first and third quartile).
#include "plugins/sky/SunSkyModel.h"

#include <benchmark/benchmark.h>

#include "bench_passes.h"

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

// One round of the floor: the one acos and six exp calls (a pair per Perez function) of an
// evaluation, over the same directions. Returns the time in seconds.
double floorRound(const std::vector<QUtils::Vector3>& dirs) {
    float sink = 0.0f;
    const auto start = Clock::now();
    for (const QUtils::Vector3& d : dirs) {
        const float g = std::acos(std::fmin(std::fmax(d.x, -1.0f), 1.0f));
        const float c = std::fmax(d.z, 0.001f);
        for (int k = 0; k < 3; ++k)
            sink += std::exp(-0.3f * k / c) * std::exp(-2.0f * g + k);
    }
    benchmark::DoNotOptimize(sink);
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_TranscendentalFloor(benchmark::State& state) {
    const std::vector<QUtils::Vector3> dirs = directions();
    double total = 0.0;
    for (auto _ : state)
        total += floorRound(dirs);
    state.counters["ns_per_eval"] =
        total * 1e9 / (static_cast<double>(state.iterations()) * dirs.size());
}

// Rounds of the sky's evaluations, each taken in turn with a round of the floor, so that both
// see the same moment of a shared machine; the figures are medians over the rounds.
void BM_SkyRadiance(benchmark::State& state) {
    SunSkyParams params;
    params.exposureModeFlag = static_cast<int>(state.range(0));
    SunSkyModelHolder holder;
    holder.setupSunSkyModel(params);
    const std::vector<QUtils::Vector3> dirs = directions();
    std::vector<double> sky, ratio;
    for (auto _ : state) {
        const double floorTime = floorRound(dirs);
        const auto start = Clock::now();
        for (const QUtils::Vector3& d : dirs)
            benchmark::DoNotOptimize(holder.skyRadiance(d, 1e4f));
        const double t = std::chrono::duration<double>(Clock::now() - start).count();
        sky.push_back(t);
        ratio.push_back(t / floorTime);
    }
    const benchpasses::Spread ns = benchpasses::quartilesOf(sky);
    benchpasses::report(state, "ns_per_eval", ns, 1e9 / double(dirs.size()));
    state.counters["goal"] = ns.median * 1e9 / double(dirs.size()) / 100.0;
    benchpasses::report(state, "ratio", benchpasses::quartilesOf(ratio));
}

} // namespace

BENCHMARK(BM_TranscendentalFloor);
BENCHMARK(BM_SkyRadiance)->ArgName("exposure_mode")->Arg(0)->Arg(1);
