#pragma once
// The fur benchmarks' ray work on the ray server alone: 128 x 128 camera rays from above at an
// angle onto the benchmarks' plane of 1000 faces with 8-knot hairs, hairsPerFace a face; a pass
// traces them all on a number of threads (rows handed out one at a time).
#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>
#include <vector>

#include "bench_passes.h"
#include "furrender_plane.h"
#include "plugins/fur/render/FurPrimitive.h"
#include "standins/qrender/RenderDriver.h"
#include "standins/qrender/StaticMeshInfo.h"
#include "standins/qrender/StaticTransformedMesh.h"
#include "standins/quon/RayServer.h"
#include "tests/support/TestObjects.h"

namespace furbench {

using namespace QUtils;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 128, kHeight = 128;

inline RenderSettings cameraSettings() {
    RenderSettings s;
    s.width = kWidth;
    s.height = kHeight;
    lookDownAtThePlane(s);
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

inline PlacedPlane& placedPlane() {
    static PlacedPlane p;
    return p;
}

// The benchmarks' fur: hairsPerFace hairs a face, 8 knots, leaning and varied.
inline void furParameters(FurParamRecord& r, int hairsPerFace) {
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
}

// A fur primitive of hairsPerFace hairs on every face, set up and registered with a ray
// server of its own; nothing expanded yet.
struct Fur {
    StaticFurPrimitive primitive{&placedPlane().placed, nullptr, nullptr, nullptr};
    RayServer server;

    explicit Fur(int hairsPerFace) {
        furParameters(primitive.parameters, hairsPerFace);
        primitive.buildFaces();
        server.addStaticPrimitive(&primitive, 0, server.getRegistrationValue());
    }
    ~Fur() { server.clear(); }
};

inline double processCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

struct PassTime {
    double wall = 0.0;
    double cpu = 0.0;
};

// The camera rays of every pass.
inline const RenderDriver& camera() {
    static const RenderDriver driver(cameraSettings());
    return driver;
}

// All camera rays traced on `threads` threads, rows handed out one at a time. The threads
// are started before the clock and wait at a gate, and the pass ends when the last of them
// has traced its last ray: starting and joining threads (milliseconds on a virtual machine,
// as long as a grown pass on all cores) is no ray work. With `core` at 0 or above the pass's
// threads are held to that core (benchpasses::OnCore).
inline PassTime pass(Fur& fur, int threads, int core = -1) {
    std::atomic<int> next{0};
    double cpu0 = 0.0;
    PassTime p;
    p.wall = benchpasses::gatedPass(
        threads,
        [&](int thread) {
            for (int y; (y = next.fetch_add(1)) < kHeight;)
                for (int x = 0; x < kWidth; ++x) {
                    RayHitRecord r = camera().cameraRay(x, y);
                    fur.server.traceRay(r, thread);
                }
        },
        [&] { cpu0 = processCpuSeconds(); }, core);
    p.cpu = processCpuSeconds() - cpu0;
    return p;
}

} // namespace furbench
