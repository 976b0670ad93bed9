// The fur's rays against an outside peer on the same hairs and the same rays: the benchmarks'
// fur at 10, 100 and 1000 hairs a face (1e4, 1e5, 1e6 hairs) is exported knot by knot (every
// face expanded once, its strands read, the face collapsed again) into Embree's flat linear
// curves, each knot's radius sqrt((|A|^2 + |B|^2) / 2) of its frame, and the 128 x 128 camera
// rays are traced through both: ours over a grown tree, Embree's over its built scene. Passes
// of both, on one thread and on all cores, are taken in turn, a round for every core (at least
// five): a round's one-thread passes both on that core.
// Counters (medians with their ranges "_lo"/"_hi" over the rounds):
//   "ns_per_ray_1", "peer_ns_per_ray_1", "vs_peer_1" = our time / the peer's on one thread,
//   and the same with "_all" on all cores;
//   the label: a digest of every ray's hit (distance bits, primitive id) on one thread, to
//   compare builds by; "threads_same" = 1 when a pass on all cores gives the same hits;
//   "hits_agree" = the rays that both hit or both miss / all rays; "distance_agree" = of the
//   rays both hit, those whose distances differ by at most 1% (the two shapes differ: a ribbon
//   against a camera-facing curve of the same width);
//   "mb_count" = the ray server's own count of its memory once grown, "mb_real" = the growth
//   of the process's resident data (its resident memory less the pages that files back) from
//   before the fur to the grown tree, "peer_mb_count" =
//   Embree's own count, "peer_mb_real" = its resident growth.
#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "bench_passes.h"
#include "furrender_rays.h"
#include "plugins/fur/render/FurFace.h"
#include "plugins/fur/render/HairStrand.h"

namespace {

using namespace QUtils;
using namespace furbench;

// Resident memory that is the process's own data: the resident pages less those backed by
// files (the libraries' code and tables, paged in as they are first run, and shared with every
// process that runs them).
double residentMb() {
    long pages = 0, resident = 0, shared = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld %ld", &pages, &resident, &shared) != 3)
            resident = shared = 0;
        std::fclose(f);
    }
    return double(resident - shared) * 4096.0 / 1e6;
}

// The fur's hairs as curves: four floats a knot (position and radius), and the first knot of
// every segment.
struct Curves {
    std::vector<float> knots;
    std::vector<unsigned> segments;
};

Curves exportHairs(int hairsPerFace) {
    StaticFurPrimitive p(&placedPlane().placed, nullptr, nullptr, nullptr);
    furParameters(p.parameters, hairsPerFace);
    p.buildFaces();
    CollectChildren faces;
    p.expand(faces, 0);
    Curves c;
    for (StaticPrimitive* face : faces.children) {
        CollectChildren strands;
        face->expand(strands, 0);
        for (StaticPrimitive* s : strands.children) {
            auto* strand = static_cast<StaticHairStrand*>(s);
            const int n = strand->numKnots();
            const unsigned first = unsigned(c.knots.size() / 4);
            for (int j = 0; j < n; ++j) {
                const Vector k = strand->knots[j], a = strand->frameA[j], b = strand->frameB[j];
                const float r = std::sqrt(0.5f * (dot(a, a) + dot(b, b)));
                c.knots.insert(c.knots.end(), {k.x, k.y, k.z, r});
            }
            for (int j = 0; j + 1 < n; ++j)
                c.segments.push_back(first + unsigned(j));
        }
        face->collapse(strands, 0);
    }
    p.collapse(faces, 0);
    return c;
}

// Every ray's hit, as bits: its distance and its primitive's id.
std::vector<uint64_t> ourHits(Fur& fur, int threads) {
    std::vector<uint64_t> hits(size_t(kWidth * kHeight));
    std::atomic<int> next{0};
    benchpasses::gatedPass(threads, [&](int thread) {
        for (int y; (y = next.fetch_add(1)) < kHeight;)
            for (int x = 0; x < kWidth; ++x) {
                RayHitRecord r = camera().cameraRay(x, y);
                fur.server.traceRay(r, thread);
                uint64_t bits = 0;
                if (r.hasHit())
                    std::memcpy(&bits, &r.bestDistance, sizeof bits);
                hits[size_t(y * kWidth + x)] = bits ^ (uint64_t(uint32_t(r.hitId)) << 1);
            }
    });
    return hits;
}

uint64_t digestOf(const std::vector<uint64_t>& hits) {
    uint64_t h = 1469598103934665603ull;
    for (uint64_t v : hits)
        h = (h ^ v) * 1099511628211ull;
    return h;
}

std::atomic<int64_t> g_peerBytes{0};

bool countPeerMemory(void*, ssize_t bytes, bool) {
    g_peerBytes.fetch_add(bytes);
    return true;
}

struct Peer {
    RTCDevice device = nullptr;
    RTCScene scene = nullptr;

    explicit Peer(const Curves& c) {
        device = rtcNewDevice(nullptr);
        rtcSetDeviceMemoryMonitorFunction(device, countPeerMemory, nullptr);
        scene = rtcNewScene(device);
        RTCGeometry g = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_FLAT_LINEAR_CURVE);
        auto* v = static_cast<float*>(rtcSetNewGeometryBuffer(g, RTC_BUFFER_TYPE_VERTEX, 0,
                                                              RTC_FORMAT_FLOAT4, 4 * sizeof(float),
                                                              c.knots.size() / 4));
        std::copy(c.knots.begin(), c.knots.end(), v);
        auto* s = static_cast<unsigned*>(rtcSetNewGeometryBuffer(
            g, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT, sizeof(unsigned), c.segments.size()));
        std::copy(c.segments.begin(), c.segments.end(), s);
        rtcCommitGeometry(g);
        rtcAttachGeometry(scene, g);
        rtcReleaseGeometry(g);
        rtcCommitScene(scene);
    }
    ~Peer() {
        rtcReleaseScene(scene);
        rtcReleaseDevice(device);
    }

    // The nearest hit's distance along the ray, or infinity.
    float trace(const RayHitRecord& r) const {
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        RTCRayHit h{};
        h.ray.org_x = r.origin.x, h.ray.org_y = r.origin.y, h.ray.org_z = r.origin.z;
        h.ray.dir_x = r.direction.x, h.ray.dir_y = r.direction.y, h.ray.dir_z = r.direction.z;
        h.ray.tnear = 0.0f;
        h.ray.tfar = std::numeric_limits<float>::infinity();
        h.ray.mask = 0xffffffffu;
        h.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(scene, &context, &h);
        return h.hit.geomID == RTC_INVALID_GEOMETRY_ID ? std::numeric_limits<float>::infinity()
                                                       : h.ray.tfar;
    }
};

// The peer's pass of all camera rays, shaped as ours: threads started at a gate, rows handed out
// one at a time, the pass ending with the last ray. Each ray's distance lands in `hits`.
double peerPass(const Peer& peer, int threads, std::vector<float>* hits = nullptr, int core = -1) {
    std::atomic<int> next{0};
    return benchpasses::gatedPass(
        threads,
        [&](int) {
            for (int y; (y = next.fetch_add(1)) < kHeight;)
                for (int x = 0; x < kWidth; ++x) {
                    const float t = peer.trace(camera().cameraRay(x, y));
                    if (hits)
                        (*hits)[size_t(y * kWidth + x)] = t;
                }
        },
        core);
}

void BM_FurRaysAgainstPeer(benchmark::State& state) {
    const int perFace = int(state.range(0));
    const int cores = benchpasses::allCores();
    // A round's one-thread passes, ours and the peer's, run on the same core, and the rounds
    // go round the cores, which need not be alike (benchpasses::OnCore).
    const int rounds = std::max(5, cores);
    std::vector<double> ours1, oursN, peer1, peerN, vs1, vsN;
    double expansions = 0, hitsAgree = 0, distanceAgree = 0, mbCount = 0, mbReal = 0,
           peerMbReal = 0, peerMbCount = 0, threadsSame = 0;
    uint64_t digest = 0;
    for (auto _ : state) {
        const double rss0 = residentMb();
        auto fur = std::make_unique<Fur>(perFace);
        pass(*fur, 1); // grows the tree
        mbReal = residentMb() - rss0;
        mbCount = double(fur->server.memoryInUse()) / 1e6;
        expansions = double(fur->server.stats().expansions);
        const Curves curves = exportHairs(perFace);
        const double rss1 = residentMb();
        g_peerBytes.store(0);
        auto peer = std::make_unique<Peer>(curves);
        peerMbReal = residentMb() - rss1;
        peerMbCount = double(g_peerBytes.load()) / 1e6;

        // The same hits: one pass of each kept ray by ray.
        std::vector<float> peerHits(size_t(kWidth * kHeight));
        peerPass(*peer, 1, &peerHits);
        int agree = 0, both = 0, near = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                RayHitRecord r = camera().cameraRay(x, y);
                fur->server.traceRay(r, 0);
                const float t = peerHits[size_t(y * kWidth + x)];
                const bool peerHit = std::isfinite(t);
                agree += r.hasHit() == peerHit;
                if (r.hasHit() && peerHit) {
                    ++both;
                    near += std::fabs(r.bestDistance - double(t)) <= 0.01 * double(t);
                }
            }
        hitsAgree = double(agree) / (kWidth * kHeight);
        distanceAgree = both > 0 ? double(near) / both : 0.0;
        const std::vector<uint64_t> one = ourHits(*fur, 1);
        digest = digestOf(one);
        threadsSame = ourHits(*fur, cores) == one ? 1.0 : 0.0;

        for (int round = 0; round < rounds; ++round) {
            ours1.push_back(pass(*fur, 1, round).wall);
            peer1.push_back(peerPass(*peer, 1, nullptr, round));
            oursN.push_back(pass(*fur, cores).wall);
            peerN.push_back(peerPass(*peer, cores));
            vs1.push_back(ours1.back() / peer1.back());
            vsN.push_back(oursN.back() / peerN.back());
        }
    }
    using benchpasses::report;
    using benchpasses::spreadOf;
    const double perRay = 1e9 / (double(kWidth) * kHeight);
    report(state, "ns_per_ray_1", spreadOf(ours1), perRay);
    report(state, "peer_ns_per_ray_1", spreadOf(peer1), perRay);
    report(state, "vs_peer_1", spreadOf(vs1));
    report(state, "ns_per_ray_all", spreadOf(oursN), perRay);
    report(state, "peer_ns_per_ray_all", spreadOf(peerN), perRay);
    report(state, "vs_peer_all", spreadOf(vsN));
    char label[32];
    std::snprintf(label, sizeof label, "hits %016llx", static_cast<unsigned long long>(digest));
    state.SetLabel(label);
    state.counters["threads_same"] = threadsSame;
    state.counters["hits_agree"] = hitsAgree;
    state.counters["distance_agree"] = distanceAgree;
    state.counters["mb_count"] = mbCount;
    state.counters["expansions"] = expansions;
    state.counters["mb_real"] = mbReal;
    state.counters["peer_mb_count"] = peerMbCount;
    state.counters["peer_mb_real"] = peerMbReal;
    state.counters["hairs"] = double(2 * kCols * kRows) * perFace;
}
BENCHMARK(BM_FurRaysAgainstPeer)
    ->Arg(10)
    ->Arg(100)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
