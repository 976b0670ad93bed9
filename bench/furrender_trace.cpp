// A fur of 100k hairs (1000 faces, 100 hairs each, 8 knots) on a 10 x 10 plane, traced by the
// render driver with 128 x 128 camera rays from above at an angle, on one core and on all
// cores; each iteration is one frame from render begin to render end, after one untimed frame
// that leaves the heap's pages, the pools and the caches as every later frame finds them.
// Counters (medians over the frames, "_lo" and "_hi" their range): "rays_per_s"; "ns_per_ray";
// "ns_per_ray_per_log2_hairs" (a tree that grows where rays go costs about log2 of the hair
// count a ray); "pool_peak_kb", the strand and segment pools' chunks at the end of the rays
// (nothing collapses without a memory limit); "vs_brute_force" = the time of a ray tested
// against every segment line of the fully expanded fur (the median of several passes after an
// untimed one) / the time of a driver ray.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>
#include <vector>

#include "bench_passes.h"
#include "common/ThreadTeam.h"
#include "furrender_plane.h"
#include "plugins/common/PluginEntry.h"
#include "plugins/fur/FurParamBlocks.h"
#include "plugins/fur/FurParamRecord.h"
#include "plugins/fur/FurResources.h"
#include "plugins/fur/QuonFur.h"
#include "plugins/fur/QuonFurClassDesc.h"
#include "plugins/fur/render/FurPools.h"
#include "plugins/fur/render/FurPrimitive.h"
#include "standins/host/INode.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/Interface.h"
#include "standins/qrender/RenderDriver.h"
#include "standins/qrender/StaticTransformedMesh.h"
#include "tests/support/TestObjects.h"

namespace {

using namespace QUtils;
using Clock = std::chrono::steady_clock;

using furbench::kCols;
using furbench::kRows;
using furbench::plane;
constexpr int kHairsPerFace = 100;
constexpr int kWidth = 128, kHeight = 128;

struct Scene {
    INode* furNode = nullptr;
    QuonFur* fur = nullptr;

    Scene() { furNode = furbench::furOnThePlane(kHairsPerFace, &fur); }
};

Scene& scene() {
    static Scene s;
    return s;
}

RenderSettings settings(int threads, int size = kWidth) {
    RenderSettings s;
    s.threads = threads;
    s.width = size;
    s.height = size;
    s.frames = {0};
    furbench::lookDownAtThePlane(s);
    return s;
}

int poolChunks() {
    return furpools::staticStrands().chunkCount() + furpools::staticSegments().chunkCount();
}

// The brute-force time of one ray: the fur expanded completely and every segment line tested.
double bruteForceNsPerRay() {
    static double ns = [] {
        Scene& sc = scene();
        RenderSettings s = settings(1);
        double result = 0.0;
        RenderDriver driver(s);
        driver.addNode(sc.furNode);
        driver.afterRays = [&](size_t) {
            // The driver's primitive is the only one registered; rebuild its hairs by hand.
            QUtils::StaticTransformedMesh placed;
            StaticMeshInfo& mesh = sc.fur->renderObject().sourceMesh;
            placed.init(Matrix3(), &mesh, Matrix3(), nullptr, Matrix3(), 0.0f);
            StaticFurPrimitive p(&placed, nullptr, nullptr, nullptr);
            readFurParams(sc.fur, p.parameters, 0);
            p.buildFaces();
            furbench::CollectChildren ctx;
            p.expand(ctx, 0);
            std::vector<GenericPrimitive*> level(ctx.children.begin(), ctx.children.end());
            for (int depth = 0; depth < 2; ++depth) {
                ctx.children.clear();
                for (GenericPrimitive* g : level)
                    g->expand(ctx, 0);
                level.assign(ctx.children.begin(), ctx.children.end());
            }
            const int rays = 32;
            int hits = 0;
            auto bruteForcePass = [&] {
                auto start = Clock::now();
                for (int i = 0; i < rays; ++i) {
                    RayHitRecord r = driver.cameraRay((i * 37) % kWidth, (i * 53) % kHeight);
                    for (GenericPrimitive* seg : level)
                        seg->intersect(r);
                    hits += r.hasHit();
                }
                return std::chrono::duration<double, std::nano>(Clock::now() - start).count() /
                       rays;
            };
            bruteForcePass();
            std::vector<double> passes;
            for (int p = 0; p < 3; ++p)
                passes.push_back(bruteForcePass());
            benchmark::DoNotOptimize(hits);
            result = benchpasses::spreadOf(passes).median;
        };
        driver.render();
        return result;
    }();
    return ns;
}

// One whole frame through the render driver: its seconds.
double timedFrame(const RenderSettings& s, const std::function<void(size_t)>& afterRays = {}) {
    RenderDriver driver(s);
    driver.addNode(scene().furNode);
    driver.afterRays = afterRays;
    const auto start = Clock::now();
    driver.render();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_FurTraceByRenderDriver(benchmark::State& state) {
    const int threads = int(state.range(0));
    double brute = bruteForceNsPerRay();
    int peak = 0;
    const double rays = double(kWidth) * kHeight;
    timedFrame(settings(threads));
    std::vector<double> nsPerRay, vsBruteForce;
    for (auto _ : state) {
        const double seconds =
            timedFrame(settings(threads), [&](size_t) { peak = std::max(peak, poolChunks()); });
        state.SetIterationTime(seconds);
        nsPerRay.push_back(seconds * 1e9 / rays);
        vsBruteForce.push_back(brute / nsPerRay.back());
    }
    using benchpasses::spreadOf;
    const double hairs = double(2 * kCols * kRows) * kHairsPerFace;
    const benchpasses::Spread ns = spreadOf(nsPerRay);
    state.counters["rays_per_s"] = 1e9 / ns.median;
    state.counters["rays_per_s_lo"] = 1e9 / ns.high;
    state.counters["rays_per_s_hi"] = 1e9 / ns.low;
    benchpasses::report(state, "ns_per_ray", ns);
    state.counters["ns_per_ray_per_log2_hairs"] = ns.median / std::log2(hairs);
    state.counters["hairs"] = hairs;
    state.counters["pool_peak_kb"] = double(peak) * 64.0;
    state.counters["brute_force_ns_per_ray"] = brute;
    benchpasses::report(state, "vs_brute_force", spreadOf(vsBruteForce));
}
// The frame's fixed cost without rays: render begin, the primitive's set-up (every hair
// generated once for its bounds) and render end, after one untimed frame. Counter:
// "ns_per_hair", the median over the frames with its range.
void BM_FurFrameWithoutRays(benchmark::State& state) {
    const double hairs = double(2 * kCols * kRows) * kHairsPerFace;
    timedFrame(settings(1, 0));
    std::vector<double> perHair;
    for (auto _ : state) {
        const double seconds = timedFrame(settings(1, 0));
        state.SetIterationTime(seconds);
        perHair.push_back(seconds * 1e9 / hairs);
    }
    benchpasses::report(state, "ns_per_hair", benchpasses::spreadOf(perHair));
}
BENCHMARK(BM_FurFrameWithoutRays)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

// The same rays on the same fur once the tree has grown where they go (a first pass expanded
// it): what rays cost without expansions, on one and on all cores. Counters: "rays_per_s" and
// "ns_per_ray", medians over the passes with their range.
void BM_FurTraceGrownTree(benchmark::State& state) {
    Scene& sc = scene();
    const int threads = int(state.range(0));
    RenderDriver camera(settings(1));
    QUtils::StaticTransformedMesh placed;
    StaticMeshInfo mesh;
    INode* source = sc.fur->GetParamBlock(fur::kParamsBlock)->GetINode(fur::sourceNode, 0);
    mesh.update(source, source->EvalWorldState(0).obj, 0, nullptr, 0);
    placed.init(Matrix3(), &mesh, Matrix3(), nullptr, Matrix3(), 0.0f);
    StaticFurPrimitive p(&placed, nullptr, nullptr, nullptr);
    readFurParams(sc.fur, p.parameters, 0);
    p.buildFaces();
    RayServer server;
    server.addStaticPrimitive(&p, 0, server.getRegistrationValue());
    // The rows handed out one at a time to a team started before the clock.
    ThreadTeam one(1), all(static_cast<unsigned>(threads));
    auto pass = [&](int count) {
        ThreadTeam& team = count == 1 ? one : all;
        team.parallelFor(kHeight, 1, [&](unsigned thread) {
            return [&, thread](size_t first, size_t last) {
                for (size_t y = first; y < last; ++y)
                    for (int x = 0; x < kWidth; ++x) {
                        RayHitRecord r = camera.cameraRay(x, int(y));
                        server.traceRay(r, int(thread));
                    }
            };
        });
    };
    pass(1);
    if (threads != 1)
        pass(threads); // the team's threads and their caches warmed too
    const double rays = double(kWidth) * kHeight;
    std::vector<double> nsPerRay;
    for (auto _ : state) {
        const auto start = Clock::now();
        pass(threads);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        nsPerRay.push_back(seconds * 1e9 / rays);
    }
    const benchpasses::Spread ns = benchpasses::spreadOf(nsPerRay);
    state.counters["rays_per_s"] = 1e9 / ns.median;
    state.counters["rays_per_s_lo"] = 1e9 / ns.high;
    state.counters["rays_per_s_hi"] = 1e9 / ns.low;
    benchpasses::report(state, "ns_per_ray", ns);
    server.clear();
}
BENCHMARK(BM_FurTraceGrownTree)
    ->Arg(1)
    ->Arg(int(std::thread::hardware_concurrency() > 0 ? std::thread::hardware_concurrency() : 1))
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(5);

// Whole frames through the render driver, render begin to render end, on one thread and on all
// cores taken in turn, a pair for every core (at least five): the one-thread frame of pair p
// runs held to core p, since the cores of a virtual machine need not be alike
// (benchpasses::OnCore), and the median one-thread frame is then the typical core's.
// Counters: "speedup" = median one-thread frame / median all-core frame (the goal is at least 6
// on 8 cores), "pair_speedup" with "_lo"/"_hi" the median and range of each pair's ratio,
// "ms_1" (with "_lo"/"_hi", the fastest and slowest core) and "ms_all" the median frames;
// "cores_ceiling" = the cores times the mean of (median one-thread frame / each one-thread
// frame): the speed-up of cores as fast as they each were alone and nothing lost between them
// ("ms_after_rays_1" and
// "ms_after_rays_all" of them after the last ray: the tree's end; "ms_no_rays_1" and
// "ms_no_rays_all" the median frames of no pixels, render begin, set-up and end alone), and
// "ceiling" (with its range) the machine's own speed-up in the same run on pure arithmetic
// handed out a row at a time, and "memory_ceiling" its speed-up on streams of 32 MB a thread.
void BM_FurFrameOnAllCores(benchmark::State& state) {
    Scene& sc = scene();
    const int cores = benchpasses::allCores();
    const int pairs = std::max(5, cores);
    std::vector<double> after[2], noRays[2];
    auto frame = [&](int threads, int size = kWidth) {
        RenderDriver driver(settings(threads, size));
        driver.addNode(sc.furNode);
        Clock::time_point raysEnd;
        driver.afterRays = [&](size_t) { raysEnd = Clock::now(); };
        const auto start = Clock::now();
        driver.render();
        const auto end = Clock::now();
        const double seconds = std::chrono::duration<double>(end - start).count();
        if (size == 0)
            noRays[threads == 1 ? 0 : 1].push_back(seconds);
        else
            after[threads == 1 ? 0 : 1].push_back(
                std::chrono::duration<double>(end - raysEnd).count());
        return seconds;
    };
    std::vector<double> one, all, ratios;
    // One untimed frame of each: the heap's pages, the pools and the code as later frames find
    // them.
    RenderSettings warm = settings(1);
    timedFrame(warm);
    warm.threads = cores;
    timedFrame(warm);
    for (auto _ : state) {
        for (int p = 0; p < pairs; ++p) {
            {
                benchpasses::OnCore held(p);
                one.push_back(frame(1));
            }
            all.push_back(frame(cores));
            ratios.push_back(one.back() / all.back());
            {
                benchpasses::OnCore held(p);
                frame(1, 0);
            }
            frame(cores, 0);
        }
    }
    state.counters["ms_no_rays_1"] = benchpasses::spreadOf(noRays[0]).median * 1e3;
    state.counters["ms_no_rays_all"] = benchpasses::spreadOf(noRays[1]).median * 1e3;
    state.counters["ms_after_rays_1"] = benchpasses::spreadOf(after[0]).median * 1e3;
    state.counters["ms_after_rays_all"] = benchpasses::spreadOf(after[1]).median * 1e3;
    using benchpasses::spreadOf;
    state.counters["threads"] = cores;
    state.counters["speedup"] = spreadOf(one).median / spreadOf(all).median;
    benchpasses::report(state, "pair_speedup", spreadOf(ratios));
    benchpasses::report(state, "ms_1", spreadOf(one), 1e3);
    const double typical = spreadOf(one).median;
    double relative = 0.0;
    for (double t : one)
        relative += typical / t;
    state.counters["cores_ceiling"] = cores * relative / double(one.size());
    state.counters["ms_all"] = spreadOf(all).median * 1e3;
    benchpasses::report(state, "ceiling",
                        benchpasses::ceiling(cores, kHeight, spreadOf(one).median, pairs));
    // The grown tree at this size is about 100 MB, far past the caches.
    benchpasses::report(state, "memory_ceiling",
                        benchpasses::memoryCeiling(cores, size_t(32) << 20, pairs));
}
BENCHMARK(BM_FurFrameOnAllCores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

BENCHMARK(BM_FurTraceByRenderDriver)
    ->Arg(1)
    ->Arg(int(std::thread::hardware_concurrency() > 0 ? std::thread::hardware_concurrency() : 1))
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(3);

} // namespace
