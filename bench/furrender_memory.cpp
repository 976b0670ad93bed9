// A fur of 160,000 hairs (1000 faces, 160 hairs each) traced by the render driver with 160 x 100
// camera rays, without a memory limit and under limits of a third and of a tenth of the
// unlimited render's peak growth, on one thread and on all cores, all in one run: what a limit
// costs in time and whether the render stays within it.
// Counters, per limit ("third", "tenth"): "<l>_time_ratio" = the limited frame's time / the
// unlimited frame's on as many threads (the goal at a third: at most 3), "<l>_peak_mb" the
// limited render's peak growth of resident memory, "<l>_over_limit_mb" = that peak minus the
// limit (the allowance is 36 MB), "<l>_collapses"; "unlimited_ms" and "unlimited_peak_mb" the
// unlimited frame; "<l>_ms"; "count_vs_heap" = the ray server's memory count after the
// unlimited frame's rays / the heap's growth until then (1: the count is what is really
// allocated). Each frame is the median of three, its range in "_lo"/"_hi" (for the time ratio
// the range of the ratios of the i-th limited frame to the i-th unlimited one), after one
// untimed unlimited frame; the peaks are the highest of the three.
#include <benchmark/benchmark.h>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_passes.h"
#include "furrender_plane.h"
#include "standins/qrender/RenderDriver.h"

namespace {

using namespace QUtils;
using Clock = std::chrono::steady_clock;

constexpr int kHairsPerFace = 160;
constexpr int kWidth = 160, kHeight = 100;

INode* furNode() {
    static INode* node = furbench::furOnThePlane(kHairsPerFace);
    return node;
}

// A field of the process's status in kB (VmRSS, VmHWM), or -1.
long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    const std::string name = std::string(field) + ":";
    for (std::string line; std::getline(in, line);)
        if (line.compare(0, name.size(), name) == 0)
            return std::stol(line.substr(name.size()));
    return -1;
}

struct Frame {
    double seconds = 0.0;
    double peakMb = 0.0; // growth of resident memory over the frame
    int64_t collapses = 0;
    // The ray server's count after the rays / the heap's growth over the frame until then.
    double countVsHeap = 0.0;
};

Frame frame(int threads, int64_t limit) {
#if defined(__GLIBC__)
    malloc_trim(0); // what an earlier frame left free is no part of this one's
#endif
    {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5"; // the peak starts again from what is resident now
    }
    const long before = statusKb("VmRSS");
    RenderSettings s;
    s.threads = threads;
    s.width = kWidth;
    s.height = kHeight;
    s.frames = {0};
    s.memoryLimit = limit;
    furbench::lookDownAtThePlane(s);
    RenderDriver driver(s);
    driver.addNode(furNode());
    Frame f;
#if defined(__GLIBC__)
    auto heapInUse = [] {
        const struct mallinfo2 info = mallinfo2();
        return double(info.uordblks + info.hblkhd);
    };
    const double heapBefore = heapInUse();
    driver.afterRays = [&](size_t) {
        f.countVsHeap =
            double(driver.core().getRayServer().memoryInUse()) / (heapInUse() - heapBefore);
    };
#endif
    const auto start = Clock::now();
    driver.render();
    f.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    f.peakMb = double(statusKb("VmHWM") - before) / 1024.0;
    f.collapses = driver.core().getRayServer().stats().collapses;
    return f;
}

void BM_FurUnderMemoryLimit(benchmark::State& state) {
    const int threads = int(state.range(0));
    constexpr int kFrames = 3;
    struct Limit {
        const char* name;
        double fraction;
    } const limits[] = {{"third", 1.0 / 3.0}, {"tenth", 0.1}};
    for (auto _ : state) {
        frame(threads, 0); // warm: code, pools, the heap's first pages
        std::vector<double> unlimitedTimes, unlimitedPeaks, counts;
        for (int i = 0; i < kFrames; ++i) {
            const Frame f = frame(threads, 0);
            unlimitedTimes.push_back(f.seconds);
            unlimitedPeaks.push_back(f.peakMb);
            counts.push_back(f.countVsHeap);
        }
        state.counters["count_vs_heap"] = benchpasses::spreadOf(counts).median;
        const double unlimited = benchpasses::spreadOf(unlimitedTimes).median;
        const double peak = benchpasses::spreadOf(unlimitedPeaks).median;
        benchpasses::report(state, "unlimited_ms", benchpasses::spreadOf(unlimitedTimes), 1e3);
        state.counters["unlimited_peak_mb"] = peak;
        for (const Limit& l : limits) {
            const int64_t bytes = int64_t(peak * l.fraction * 1048576.0);
            std::vector<double> times, peaks;
            int64_t collapses = 0;
            for (int i = 0; i < kFrames; ++i) {
                const Frame f = frame(threads, bytes);
                times.push_back(f.seconds);
                peaks.push_back(f.peakMb);
                collapses = f.collapses;
            }
            const std::string n = l.name;
            const double t = benchpasses::spreadOf(times).median;
            const double p = benchpasses::spreadOf(peaks).high;
            benchpasses::report(state, n + "_ms", benchpasses::spreadOf(times), 1e3);
            state.counters[n + "_time_ratio"] = t / unlimited;
            std::vector<double> ratios;
            for (int i = 0; i < kFrames; ++i)
                ratios.push_back(times[size_t(i)] / unlimitedTimes[size_t(i)]);
            const benchpasses::Spread r = benchpasses::spreadOf(ratios);
            state.counters[n + "_time_ratio_lo"] = r.low;
            state.counters[n + "_time_ratio_hi"] = r.high;
            state.counters[n + "_limit_mb"] = double(bytes) / 1048576.0;
            state.counters[n + "_peak_mb"] = p;
            state.counters[n + "_over_limit_mb"] = p - double(bytes) / 1048576.0;
            state.counters[n + "_collapses"] = double(collapses);
        }
    }
}
BENCHMARK(BM_FurUnderMemoryLimit)
    ->Arg(1)
    ->Arg(benchpasses::allCores())
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
