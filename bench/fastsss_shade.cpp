// Shade points of the SSS material on the test slab (depth 1, lit from the front, a constant
// environment), rendered by the render driver on one thread, 32 x 32 camera rays.
// Counters: "points_per_s" (shade points a second); "ratio" = time a point / the floor, the
// material's path without maps (one camera ray and one continuing ray a point, which every SSS
// point pays at least). BM_Prepass renders the pre-pass alone (a 1 x 1 main pass after a
// 32 x 32 pre-pass) and reports "ns_per_map_sample": its time over the samples the light maps
// hold at its end, and "ratio" against the floor per point. BM_FastAgainstNaive holds the Fast
// path to its goal (at least 5 times faster a point than Naive) in one run: each pass renders
// the slab with each algorithm in turn, three times, on one core (every pass on the next core),
// after a warm-up render of each, and keeps each algorithm's fastest render (the machine's
// other load only ever adds time); "naive_over_fast" is the median over the passes of
// Naive's time over Fast's, "_lo" and "_hi" its range, with each path's points a second.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "bench_passes.h"

#include "irradiance/IrradianceMap.h"
#include "plugins/fastsss/SSSClassDesc.h"
#include "plugins/fastsss/SSSParamBlock.h"
#include "plugins/fastsss/SkeletonTexmap.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/Interface.h"
#include "standins/qrender/RenderDriver.h"
#include "tests/support/RenderScenes.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kSize = 32;

enum Mode { kFloor, kFast, kNaive };

double g_floorNs = 0.0;
// Renders of each algorithm in one pass of BM_FastAgainstNaive.
constexpr int kRoundsAPass = 3;

struct Scene {
    explicit Scene(Mode mode, int mainSize = kSize, int prepassSize = 0) {
        GetCOREInterface()->ResetScene();
        material = static_cast<SkeletonTexmap*>(
            static_cast<ReferenceMaker*>(GetSkeletonTexmapDesc()->Create()));
        use(mode);
        node = qktest::addSlab(1.0f, 50.0f, Matrix3(), material);
        settings = qktest::topView(mainSize);
        settings.prepassWidth = settings.prepassHeight = prepassSize;
        settings.environment = QUtils::Vector(0.2f, 0.2f, 0.2f);
        light = qktest::lightInFront();
        settings.lights = {light.get()};
    }
    ~Scene() { GetCOREInterface()->ResetScene(); }

    // The material's algorithm for the next renders.
    void use(Mode mode) {
        material->GetParamBlock(0)->SetValue(fastsss::algorithm, 0,
                                             mode == kNaive ? fastsss::kAlgorithmNaive
                                                            : fastsss::kAlgorithmFast);
    }

    // One render; the seconds it took.
    double render(Mode mode, int* mapSamples = nullptr) {
        QUtils::RenderDriver d(settings);
        d.core().setIrradianceMapsEnabled(mode != kFloor);
        d.addNode(node);
        if (mapSamples)
            d.afterRays = [&](size_t) {
                *mapSamples = 0;
                for (int i = 0; i < 2; ++i)
                    if (IrradianceMap* map = d.core().getIrradianceMap(i))
                        *mapSamples += map->enumerate(0, nullptr);
            };
        const auto start = Clock::now();
        d.render();
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    SkeletonTexmap* material = nullptr;
    INode* node = nullptr;
    QUtils::RenderSettings settings;
    std::unique_ptr<QUtils::DirectionalLight> light;
};

void BM_ShadeSlab(benchmark::State& state) {
    const Mode mode = static_cast<Mode>(state.range(0));
    Scene scene(mode);
    double total = 0.0;
    for (auto _ : state)
        total += scene.render(mode);
    const double points = double(state.iterations()) * kSize * kSize;
    const double ns = total * 1e9 / points;
    if (mode == kFloor)
        g_floorNs = ns;
    state.counters["points_per_s"] = points / total;
    if (g_floorNs > 0.0)
        state.counters["ratio"] = ns / g_floorNs;
}
BENCHMARK(BM_ShadeSlab)->Arg(kFloor)->Arg(kFast)->Arg(kNaive)->Unit(benchmark::kMillisecond);

void BM_FastAgainstNaive(benchmark::State& state) {
    Scene scene(kFast);
    for (Mode mode : {kFast, kNaive}) {
        scene.use(mode);
        scene.render(mode);
    }
    std::vector<double> fast, naive, ratio;
    for (auto _ : state) {
        benchpasses::OnCore core(static_cast<int>(ratio.size()));
        double best[2] = {1e300, 1e300};
        for (int round = 0; round < kRoundsAPass; ++round)
            for (Mode mode : {kFast, kNaive}) {
                scene.use(mode);
                double& b = best[mode == kFast ? 0 : 1];
                b = std::min(b, scene.render(mode));
            }
        fast.push_back(best[0]);
        naive.push_back(best[1]);
        ratio.push_back(best[1] / best[0]);
    }
    const double points = double(kSize) * kSize;
    state.counters["fast_points_per_s"] = points / benchpasses::spreadOf(fast).median;
    state.counters["naive_points_per_s"] = points / benchpasses::spreadOf(naive).median;
    benchpasses::report(state, "naive_over_fast", benchpasses::spreadOf(ratio));
}
BENCHMARK(BM_FastAgainstNaive)->MinTime(1.0)->Unit(benchmark::kMillisecond);

void BM_Prepass(benchmark::State& state) {
    Scene scene(kFast, 1, kSize);
    double total = 0.0;
    int samples = 0;
    for (auto _ : state)
        total += scene.render(kFast, &samples);
    const double perSample =
        total * 1e9 / (double(state.iterations()) * (samples > 0 ? samples : 1));
    state.counters["map_samples"] = samples;
    state.counters["ns_per_map_sample"] = perSample;
    if (g_floorNs > 0.0)
        state.counters["ratio"] = perSample / g_floorNs;
}
BENCHMARK(BM_Prepass)->Unit(benchmark::kMillisecond);

} // namespace
