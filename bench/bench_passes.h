#pragma once
// What the benchmarks share to make a figure trustworthy on a loaded machine: several passes
// reduced to their median and spread, and the machine's own scaling ceilings (for arithmetic,
// and for streams of memory), measured in the same run as a speed-up and with the same loop
// shape, so the speed-up is read against what the cores really gave at that moment.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace benchpasses {

// The median of a set of passes and its range.
struct Spread {
    double median = 0.0, low = 0.0, high = 0.0;
};

inline Spread spreadOf(std::vector<double> v) {
    Spread s;
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    s.median = n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
    s.low = v.front();
    s.high = v.back();
    return s;
}

// The median of many short rounds, where a round now and then loses its core: the range is the
// middle half (first to third quartile) rather than the extremes.
inline Spread quartilesOf(std::vector<double> v) {
    Spread s = spreadOf(v);
    if (v.size() < 4)
        return s;
    std::sort(v.begin(), v.end());
    s.low = v[v.size() / 4];
    s.high = v[(3 * v.size()) / 4];
    return s;
}

// Counters "name" (the median), "name_lo" and "name_hi" (the range), each value times scale.
inline void report(benchmark::State& state, const std::string& name, const Spread& s,
                   double scale = 1.0) {
    state.counters[name] = s.median * scale;
    state.counters[name + "_lo"] = s.low * scale;
    state.counters[name + "_hi"] = s.high * scale;
}

inline int allCores() {
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? int(n) : 1;
}

// The calling thread held to one core (core modulo the cores it may run on) for the scope's
// length, then given back the cores it had. The cores of a virtual machine need not be alike:
// the host's other guests share some of their caches, and memory-bound work on one core can
// take 40% longer than on another, changing from minute to minute. A one-thread pass left to
// the scheduler lands on any of them, so a speed-up or a ratio of two one-thread passes moves
// with that draw; passes that are compared are taken on the same core, and a one-thread figure
// is taken on every core in turn so that its median is the typical core's.
class OnCore {
public:
    explicit OnCore(int core) {
        held_ = pthread_getaffinity_np(pthread_self(), sizeof before_, &before_) == 0;
        if (!held_)
            return;
        const int allowed = CPU_COUNT(&before_);
        if (allowed <= 0) {
            held_ = false;
            return;
        }
        int want = ((core % allowed) + allowed) % allowed;
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &before_) && want-- == 0) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(c, &one);
                held_ = pthread_setaffinity_np(pthread_self(), sizeof one, &one) == 0;
                break;
            }
    }
    ~OnCore() {
        if (held_)
            pthread_setaffinity_np(pthread_self(), sizeof before_, &before_);
    }
    OnCore(const OnCore&) = delete;
    OnCore& operator=(const OnCore&) = delete;

private:
    cpu_set_t before_{};
    bool held_ = false;
};

// A fixed amount of pure arithmetic: a few independent multiply-add chains that stay in
// registers, touching no memory.
inline double arithmetic(uint64_t steps, double seed) {
    double a = seed, b = seed + 1.0, c = seed + 2.0, d = seed + 3.0;
    for (uint64_t i = 0; i < steps; ++i) {
        a = a * 0.999999 + 1e-7;
        b = b * 0.999998 + 2e-7;
        c = c * 0.999997 + 3e-7;
        d = d * 0.999996 + 4e-7;
    }
    return a + b + c + d;
}

// Runs work(thread) on `threads` threads that are started before the clock and wait at a gate,
// so that starting and joining threads is not timed; `atStart` runs just before the gate opens.
// The pass ends when the last thread is done. Returns the pass's wall time in seconds. With
// `core` at 0 or above, every thread of the pass is held to that core (see OnCore): for
// one-thread passes that are compared with each other.
template <class Work, class AtStart>
double gatedPass(int threads, const Work& work, const AtStart& atStart, int core = -1) {
    using Clock = std::chrono::steady_clock;
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<Clock::time_point> ends(static_cast<size_t>(threads));
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            std::optional<OnCore> held;
            if (core >= 0)
                held.emplace(core);
            ready.fetch_add(1);
            while (!go.load())
                std::this_thread::yield();
            work(t);
            ends[size_t(t)] = Clock::now();
        });
    while (ready.load() < threads)
        std::this_thread::yield();
    atStart();
    const auto start = Clock::now();
    go.store(true);
    for (auto& t : pool)
        t.join();
    return std::chrono::duration<double>(*std::max_element(ends.begin(), ends.end()) - start)
        .count();
}

template <class Work> double gatedPass(int threads, const Work& work, int core = -1) {
    return gatedPass(
        threads, work, [] {}, core);
}

// `items` pieces of `steps` arithmetic steps each, run on `threads` threads that start at a
// gate before the clock and take the items one at a time from a shared counter; the pass ends
// when the last thread is done. Returns the pass's wall time in seconds.
inline double arithmeticPass(int threads, int items, uint64_t steps) {
    std::atomic<int> next{0};
    std::vector<double> sinks(static_cast<size_t>(threads));
    const double seconds = gatedPass(threads, [&](int thread) {
        double sink = 0.0;
        for (int i; (i = next.fetch_add(1)) < items;)
            sink += arithmetic(steps, double(i));
        sinks[size_t(thread)] = sink;
    });
    for (double s : sinks)
        benchmark::DoNotOptimize(s);
    return seconds;
}

// The steps of arithmetic that take about `seconds` on one thread.
inline uint64_t stepsFor(double seconds) {
    const uint64_t probe = 1u << 20;
    double t = arithmeticPass(1, 4, probe) / 4.0;
    for (int i = 0; i < 2; ++i)
        t = std::min(t, arithmeticPass(1, 4, probe) / 4.0);
    const double steps = seconds / std::max(t, 1e-9) * double(probe);
    return std::max<uint64_t>(1, uint64_t(steps));
}

// The machine's ceiling for a loop of `items` pieces that take `onePassSeconds` in all on one
// thread: one-thread pass time / `threads`-thread pass time of the same shape on pure
// arithmetic, over `passes` pairs of passes taken in turn.
inline Spread ceiling(int threads, int items, double onePassSeconds, int passes = 5) {
    const uint64_t steps = stepsFor(onePassSeconds / std::max(items, 1));
    std::vector<double> ratios;
    for (int p = 0; p < passes; ++p) {
        const double one = arithmeticPass(1, items, steps);
        ratios.push_back(one / arithmeticPass(threads, items, steps));
    }
    return spreadOf(ratios);
}

// The machine's ceiling for work that reaches past the caches: `threads` streams, each
// writing and then reading back a buffer of its own of `bytes` (touched before the clock), run
// one after another on one thread against side by side on `threads` threads, over `passes`
// pairs of passes taken in turn. A frame whose trees outgrow the caches scales between this and
// the arithmetic ceiling.
inline Spread memoryCeiling(int threads, size_t bytes, int passes = 5) {
    std::vector<std::vector<uint64_t>> buffers(static_cast<size_t>(threads),
                                               std::vector<uint64_t>(bytes / 8 + 1, 1));
    std::vector<uint64_t> sinks(static_cast<size_t>(threads));
    auto stream = [&](int k, int slot) {
        std::vector<uint64_t>& b = buffers[size_t(k)];
        uint64_t sum = sinks[size_t(slot)];
        for (size_t i = 0; i < b.size(); ++i)
            b[i] = i ^ sum;
        for (size_t i = 0; i < b.size(); ++i)
            sum += b[i];
        sinks[size_t(slot)] = sum;
    };
    std::vector<double> ratios;
    for (int p = 0; p < passes; ++p) {
        const double one = gatedPass(1, [&](int) {
            for (int k = 0; k < threads; ++k)
                stream(k, 0);
        });
        ratios.push_back(one / gatedPass(threads, [&](int t) { stream(t, t); }));
    }
    for (uint64_t s : sinks)
        benchmark::DoNotOptimize(s);
    return spreadOf(ratios);
}

} // namespace benchpasses
