// Block-pool allocate / release pairs (segment-line sized objects), on one thread and with
// eight threads on one pool. Counters: "ns_per_pair"; "pairs_per_s"; "ratio" = time / the
// floor, the two enter / leave pairs of the pool's lock that every pair takes, measured the
// same way (one thread, or eight contending).
#include <chrono>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "common/CriticalSection.h"
#include "plugins/fur/render/BlockPool.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kHeld = 256;   // objects each thread keeps alive, so chunks stay in use
constexpr int kPairs = 4096; // pairs per thread and round
double g_lockFloorNs[2] = {0.0, 0.0};

// Runs body(thread) on n threads at once and answers the wall time.
template <class Body> double onThreads(int n, Body body) {
    const auto start = Clock::now();
    if (n == 1) {
        body(0);
    } else {
        std::vector<std::thread> threads;
        for (int t = 0; t < n; ++t)
            threads.emplace_back(body, t);
        for (auto& t : threads)
            t.join();
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_LockFloor(benchmark::State& state) {
    const int threads = int(state.range(0));
    CriticalSection cs;
    cs.initSpin();
    long counter = 0;
    double total = 0.0;
    for (auto _ : state) {
        total += onThreads(threads, [&](int) {
            for (int i = 0; i < 2 * kPairs; ++i) {
                cs.spinEnter();
                ++counter;
                cs.leave();
            }
        });
    }
    benchmark::DoNotOptimize(counter);
    const double ns = total * 1e9 / (double(state.iterations()) * kPairs * threads);
    g_lockFloorNs[threads == 1 ? 0 : 1] = ns;
    state.counters["ns_per_pair"] = ns;
}

void BM_PoolPairs(benchmark::State& state) {
    const int threads = int(state.range(0));
    BlockPool pool(20);
    double total = 0.0;
    for (auto _ : state) {
        total += onThreads(threads, [&](int) {
            void* held[kHeld];
            for (void*& p : held)
                p = pool.allocate();
            for (int i = 0; i < kPairs; ++i) {
                int k = i % kHeld;
                BlockPool::release(held[k]);
                held[k] = pool.allocate();
            }
            for (void* p : held)
                BlockPool::release(p);
        });
    }
    const double ns = total * 1e9 / (double(state.iterations()) * kPairs * threads);
    state.counters["ns_per_pair"] = ns;
    state.counters["pairs_per_s"] = 1e9 / ns;
    const double floor = g_lockFloorNs[threads == 1 ? 0 : 1];
    if (floor > 0.0)
        state.counters["ratio"] = ns / floor;
}

} // namespace

BENCHMARK(BM_LockFloor)->Arg(1)->Arg(8)->UseRealTime();
BENCHMARK(BM_PoolPairs)->Arg(1)->Arg(8)->UseRealTime();
