// The fur's ray work on many cores and over many hairs, timed on the ray server alone (the
// primitive's set-up, which generates every hair once, is outside the timings): 128 x 128
// camera rays from above at an angle onto a 10 x 10 plane of 1000 triangles with 8-knot hairs.
//
// BM_FurRaysOnAllCores (100k hairs): the first pass over a fresh primitive, which grows the
// tree where the rays go, on one thread and on all cores (a fresh primitive each, three of
// each); then three pairs of passes over each grown tree on one thread and on all cores.
// Counters: "speedup_growing" and "speedup_grown" = time on one thread / time on all cores
// (medians; the grown one with its range "_lo"/"_hi" over the pairs); "cpu_growing" and
// "cpu_grown" = the process's CPU time on all cores / on one thread (1 when threads add no work
// of their own: lock waits and cache traffic raise it); "ceiling" = the machine's own speed-up
// in the same run on the same loop shape (rows handed out one at a time to threads started at a
// gate) of pure arithmetic as long as a grown pass: a speed-up is read against it.
// BM_FurRayCostByHairCount: a grown tree's time a ray on one thread at 10, 100 and 1000 hairs
// a face (1e4, 1e5, 1e6 hairs), the median of seven passes each with its range.
// Counters "ns_per_ray_1e4" etc., "ratio_1e6_vs_1e4" of the medians and "pass_ratio_1e6_vs_1e4"
// the median and range of the ratio within each round of passes.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <memory>
#include <thread>
#include <vector>

#include "bench_passes.h"
#include "furrender_plane.h"
#include "platform/host/TestObjects.h"
#include "platform/qrender/RenderDriver.h"
#include "platform/qrender/StaticMeshInfo.h"
#include "platform/qrender/StaticTransformedMesh.h"
#include "platform/quon/RayServer.h"
#include "plugins/fur/FurPrimitive.h"

namespace {

using namespace QUtils;
using Clock = std::chrono::steady_clock;

using furbench::kCols;
using furbench::kRows;
using furbench::plane;
constexpr int kWidth = 128, kHeight = 128;

RenderSettings cameraSettings() {
    RenderSettings s;
    s.width = kWidth;
    s.height = kHeight;
    // Above the plane's centre, tilted by about 30 degrees, looking down at the fur.
    const float c = 0.8660254f, sn = 0.5f;
    s.cameraToWorld.m[0] = Vector(1, 0, 0);
    s.cameraToWorld.m[1] = Vector(0, c, sn);
    s.cameraToWorld.m[2] = Vector(0, -sn, c);
    s.cameraToWorld.offs = Vector(5, -4.0f, 14.0f);
    s.fieldOfView = 0.7f;
    return s;
}

// The plane's mesh placed as it is, shared by every fur built here.
struct PlacedPlane {
    TestMeshObject object{plane()};
    StaticMeshInfo info;
    StaticTransformedMesh placed;
    PlacedPlane() {
        info.update(nullptr, &object, 0, nullptr, 0);
        placed.init(Matrix3(), &info, Matrix3(), nullptr, Matrix3(), 0.0f);
    }
};

PlacedPlane& placedPlane() {
    static PlacedPlane p;
    return p;
}

// A fur primitive of hairsPerFace hairs on every face, set up and registered with a ray
// server of its own; nothing expanded yet.
struct Fur {
    StaticFurPrimitive primitive{&placedPlane().placed, nullptr, nullptr, nullptr};
    RayServer server;

    explicit Fur(int hairsPerFace) {
        FurParamRecord& r = primitive.parameters;
        r.numSides = 3;
        r.numKnots = 8;
        r.thickness = 0.01f;
        r.gravity = Vector(0.0f, 0.0f, -0.5f);
        r.length = 1.5f;
        r.bend = 1.0f;
        r.distribution = 0;
        r.perFace = hairsPerFace;
        r.lengthVar = r.thicknessVar = r.gravityVar = r.directionVar = 0.2f;
        r.flatNormals = 1;
        primitive.buildFaces();
        server.addStaticPrimitive(&primitive, 0, server.getRegistrationValue());
    }
    ~Fur() { server.clear(); }
};

double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

struct PassTime {
    double wall = 0.0;
    double cpu = 0.0;
};

// All camera rays traced on `threads` threads, rows handed out one at a time. The threads
// are started before the clock and wait at a gate, and the pass ends when the last of them
// has traced its last ray: starting and joining threads (milliseconds on a virtual machine,
// as long as a grown pass on all cores) is no ray work.
PassTime pass(Fur& fur, int threads) {
    static RenderDriver camera(cameraSettings());
    std::atomic<int> next{0}, ready{0};
    std::atomic<bool> go{false};
    std::vector<Clock::time_point> ends(static_cast<size_t>(threads));
    auto work = [&](int thread) {
        ready.fetch_add(1);
        while (!go.load())
            std::this_thread::yield();
        for (int y; (y = next.fetch_add(1)) < kHeight;)
            for (int x = 0; x < kWidth; ++x) {
                RayHitRecord r = camera.cameraRay(x, y);
                fur.server.traceRay(r, thread);
            }
        ends[static_cast<size_t>(thread)] = Clock::now();
    };
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back(work, t);
    while (ready.load() < threads)
        std::this_thread::yield();
    const double cpu0 = processCpuSeconds();
    const auto start = Clock::now();
    go.store(true);
    for (auto& t : pool)
        t.join();
    PassTime p;
    p.cpu = processCpuSeconds() - cpu0;
    p.wall =
        std::chrono::duration<double>(*std::max_element(ends.begin(), ends.end()) - start).count();
    return p;
}

using benchpasses::allCores;
constexpr int kGrownPasses = 3;

void BM_FurRaysOnAllCores(benchmark::State& state) {
    const int cores = allCores();
    std::vector<double> grow1, growN, growCpu1, growCpuN, grown1, grownN, grownRatio, grownCpu;
    // Each grown tree is timed on one thread and on all cores in turn, several times, so that
    // both figures come from the same tree: a grown tree's speed depends on where its memory
    // lies, which differs between two trees built alike.
    auto grownPasses = [&](Fur& fur) {
        for (int p = 0; p < kGrownPasses; ++p) {
            PassTime one = pass(fur, 1), all = pass(fur, cores);
            grown1.push_back(one.wall);
            grownN.push_back(all.wall);
            grownRatio.push_back(one.wall / all.wall);
            grownCpu.push_back(all.cpu / one.cpu);
        }
    };
    for (auto _ : state) {
        {
            Fur fur(100);
            PassTime g = pass(fur, 1);
            grow1.push_back(g.wall), growCpu1.push_back(g.cpu);
            grownPasses(fur);
        }
        {
            Fur fur(100);
            PassTime g = pass(fur, cores);
            growN.push_back(g.wall), growCpuN.push_back(g.cpu);
            grownPasses(fur);
        }
    }
    using benchpasses::spreadOf;
    const double rays = double(kWidth) * kHeight;
    state.counters["threads"] = cores;
    state.counters["speedup_growing"] = spreadOf(grow1).median / spreadOf(growN).median;
    state.counters["cpu_growing"] = spreadOf(growCpuN).median / spreadOf(growCpu1).median;
    benchpasses::report(state, "speedup_grown", spreadOf(grownRatio));
    benchpasses::report(state, "cpu_grown", spreadOf(grownCpu));
    benchpasses::report(state, "ns_per_ray_growing_1", spreadOf(grow1), 1e9 / rays);
    const benchpasses::Spread one = spreadOf(grown1);
    benchpasses::report(state, "ns_per_ray_grown_1", one, 1e9 / rays);
    benchpasses::report(state, "ceiling", benchpasses::ceiling(cores, kHeight, one.median));
}
BENCHMARK(BM_FurRaysOnAllCores)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The three trees are held together and their grown passes taken in turn, so that a quiet or
// busy moment of the machine falls on all three alike; each figure is a median of the passes.
void BM_FurRayCostByHairCount(benchmark::State& state) {
    constexpr int kPasses = 7;
    const int perFace[3] = {10, 100, 1000};
    std::vector<double> ns[3], ratio;
    for (auto _ : state) {
        std::unique_ptr<Fur> furs[3];
        for (int i = 0; i < 3; ++i) {
            furs[i] = std::make_unique<Fur>(perFace[i]);
            pass(*furs[i], 1); // grows the tree
        }
        for (int p = 0; p < kPasses; ++p) {
            double t[3];
            for (int i = 0; i < 3; ++i)
                ns[i].push_back(t[i] = pass(*furs[i], 1).wall);
            ratio.push_back(t[2] / t[0]);
        }
    }
    using benchpasses::spreadOf;
    const double perRay = 1e9 / (double(kWidth) * kHeight);
    benchpasses::report(state, "ns_per_ray_1e4", spreadOf(ns[0]), perRay);
    benchpasses::report(state, "ns_per_ray_1e5", spreadOf(ns[1]), perRay);
    benchpasses::report(state, "ns_per_ray_1e6", spreadOf(ns[2]), perRay);
    state.counters["ratio_1e6_vs_1e4"] = spreadOf(ns[2]).median / spreadOf(ns[0]).median;
    benchpasses::report(state, "pass_ratio_1e6_vs_1e4", spreadOf(ratio));
}
BENCHMARK(BM_FurRayCostByHairCount)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
