// A fur of 100k hairs (1000 faces, 100 hairs each, 8 knots) on a 10 x 10 plane, traced by the
// render driver with 128 x 128 camera rays from above at an angle, on one core and on all
// cores; each iteration is one frame from render begin to render end.
// Counters: "rays_per_s"; "ns_per_ray"; "ns_per_ray_per_log2_hairs" (a tree that grows where
// rays go costs about log2 of the hair count a ray); "pool_peak_kb", the strand and segment
// pools' chunks at the end of the rays (nothing collapses without a memory limit);
// "vs_brute_force" = the time of a ray tested against every segment line of the fully expanded
// fur / the time of a driver ray.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "bench_passes.h"
#include "common/ThreadTeam.h"
#include "furrender_plane.h"
#include "platform/host/INode.h"
#include "platform/host/IParamBlock2.h"
#include "platform/host/Interface.h"
#include "platform/qrender/RenderDriver.h"
#include "platform/qrender/StaticTransformedMesh.h"
#include "plugins/common/PluginEntry.h"
#include "plugins/fur/FurParamBlocks.h"
#include "plugins/fur/FurParamRecord.h"
#include "plugins/fur/FurPools.h"
#include "plugins/fur/FurPrimitive.h"
#include "plugins/fur/FurResources.h"
#include "plugins/fur/QuonFur.h"
#include "plugins/fur/QuonFurClassDesc.h"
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
            auto start = Clock::now();
            for (int i = 0; i < rays; ++i) {
                RayHitRecord r = driver.cameraRay((i * 37) % kWidth, (i * 53) % kHeight);
                for (GenericPrimitive* seg : level)
                    seg->intersect(r);
                hits += r.hasHit();
            }
            benchmark::DoNotOptimize(hits);
            result = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / rays;
        };
        driver.render();
        return result;
    }();
    return ns;
}

void BM_FurTraceByRenderDriver(benchmark::State& state) {
    Scene& sc = scene();
    const int threads = int(state.range(0));
    double brute = bruteForceNsPerRay();
    int peak = 0;
    int64_t rays = 0;
    auto start = Clock::now();
    for (auto _ : state) {
        RenderDriver driver(settings(threads));
        driver.addNode(sc.furNode);
        driver.afterRays = [&](size_t) { peak = std::max(peak, poolChunks()); };
        driver.render();
        rays += int64_t(kWidth) * kHeight;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double hairs = double(2 * kCols * kRows) * kHairsPerFace;
    const double nsPerRay = seconds * 1e9 / double(rays);
    state.counters["rays_per_s"] = double(rays) / seconds;
    state.counters["ns_per_ray"] = nsPerRay;
    state.counters["ns_per_ray_per_log2_hairs"] = nsPerRay / std::log2(hairs);
    state.counters["hairs"] = hairs;
    state.counters["pool_peak_kb"] = double(peak) * 64.0;
    state.counters["brute_force_ns_per_ray"] = brute;
    state.counters["vs_brute_force"] = brute / nsPerRay;
}
// The frame's fixed cost without rays: render begin, the primitive's set-up (every hair
// generated once for its bounds) and render end. Counter: "ns_per_hair".
void BM_FurFrameWithoutRays(benchmark::State& state) {
    Scene& sc = scene();
    int64_t frames = 0;
    auto start = Clock::now();
    for (auto _ : state) {
        RenderDriver driver(settings(1, 0));
        driver.addNode(sc.furNode);
        driver.render();
        ++frames;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double hairs = double(2 * kCols * kRows) * kHairsPerFace;
    state.counters["ns_per_hair"] = seconds * 1e9 / (double(frames) * hairs);
}
BENCHMARK(BM_FurFrameWithoutRays)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same rays on the same fur once the tree has grown where they go (a first pass expanded
// it): what rays cost without expansions, on one and on all cores. Counter: "rays_per_s".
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
    int64_t rays = 0;
    auto start = Clock::now();
    for (auto _ : state) {
        pass(threads);
        rays += int64_t(kWidth) * kHeight;
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["rays_per_s"] = double(rays) / seconds;
    state.counters["ns_per_ray"] = seconds * 1e9 / double(rays);
    server.clear();
}
BENCHMARK(BM_FurTraceGrownTree)
    ->Arg(1)
    ->Arg(int(std::thread::hardware_concurrency() > 0 ? std::thread::hardware_concurrency() : 1))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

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
    ->UseRealTime()
    ->Iterations(2);

} // namespace
