// The batch command "lumascope -load <file> -nodisplay" on a map file of 1M samples: the load
// and the merge into the session's map, progress printed as the program prints it. Set against
// the physical limit of the same work, a raw read of the file's bytes plus a memcpy of them,
// both into buffers already in use. Counter "time_ratio" = batch time / (raw read + memcpy);
// the goal is at most 3. "two_files_ratio" is the same for two -load of the file. A process
// that holds a map must also touch its memory for the first time; where that costs more than
// the copy (in a virtual machine, fresh pages can cost 100 times a memcpy), "fresh_ratio" sets
// the batch against a raw read into a newly allocated buffer plus the memcpy. One untimed pass
// of each goes first; each ratio is the median over the passes, "_lo" and "_hi" its range.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_passes.h"
#include "irradiance/IrradianceMap.h"
#include "irradiance_samples.h"
#include "platform/os/File.h"
#include "viewer/CommandLine.h"

namespace {

constexpr int kSamples = 1000000;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct MapFile {
    std::string path;
    size_t size = 0;
    MapFile() {
        const auto base = std::filesystem::temp_directory_path();
        path = (base / ("qk_bench_batch_" +
                        std::to_string(Clock::now().time_since_epoch().count()) + ".qnmap"))
                   .string();
        IrradianceMap* map = QUtils::newDefaultIrradianceMap();
        irrbench::fillMap(*map, kSamples, irrbench::Uniform);
        map->save(path.c_str());
        QUtils::deleteDefaultIrradianceMap(map);
        size = static_cast<size_t>(std::filesystem::file_size(path));
    }
    ~MapFile() { std::remove(path.c_str()); }
};

MapFile& mapFile() {
    static MapFile f;
    return f;
}

// The physical limit: the file's bytes read into a buffer in use, then copied once.
double readAndCopy(const MapFile& f, std::vector<char>& in, std::vector<char>& out) {
    const auto start = Clock::now();
    os::File file;
    file.open(f.path.c_str(), os::GENERIC_READ, os::FILE_SHARE_READ, os::OPEN_EXISTING);
    size_t at = 0;
    uint32_t done = 0;
    do {
        const size_t n = std::min<size_t>(1 << 24, in.size() - at);
        file.read(in.data() + at, static_cast<uint32_t>(n), &done);
        at += done;
    } while (done > 0 && at < in.size());
    std::memcpy(out.data(), in.data(), at);
    benchmark::DoNotOptimize(out.data());
    return seconds(Clock::now() - start);
}

// A raw read into a newly allocated buffer: pays the first touch of the pages.
double freshRead(const MapFile& f) {
    const auto start = Clock::now();
    char* buffer = static_cast<char*>(std::malloc(f.size));
    os::File file;
    file.open(f.path.c_str(), os::GENERIC_READ, os::FILE_SHARE_READ, os::OPEN_EXISTING);
    size_t at = 0;
    uint32_t done = 0;
    do {
        const size_t n = std::min<size_t>(1 << 24, f.size - at);
        file.read(buffer + at, static_cast<uint32_t>(n), &done);
        at += done;
    } while (done > 0 && at < f.size);
    benchmark::DoNotOptimize(buffer);
    std::free(buffer);
    return seconds(Clock::now() - start);
}

double batch(const std::vector<std::string>& args, std::FILE* sink) {
    std::vector<const char*> argv{"lumascope"};
    for (const std::string& a : args)
        argv.push_back(a.c_str());
    lumascope::ViewerSession session;
    const auto start = Clock::now();
    const lumascope::LaunchPlan plan =
        lumascope::runCommandLine(static_cast<int>(argv.size()), argv.data(), session, sink, sink);
    const double t = seconds(Clock::now() - start);
    if (plan.exitCode != 0)
        return -1;
    return t;
}

void BM_BatchLoadAndMerge(benchmark::State& state) {
    MapFile& f = mapFile();
    std::vector<char> in(f.size), out(f.size);
    std::FILE* sink = std::fopen("/dev/null", "w");
    // The file in the page cache, the buffers in use, the allocator as later passes find it.
    readAndCopy(f, in, out);
    freshRead(f);
    batch({"-load", f.path, "-nodisplay"}, sink);
    std::vector<double> ratios, twoRatios, freshRatios;
    for (auto _ : state) {
        const double copy = readAndCopy(f, in, out);
        const double fresh = freshRead(f) + copy;
        const double t1 = batch({"-load", f.path, "-nodisplay"}, sink);
        const double t2 = batch({"-load", f.path, "-load", f.path, "-nodisplay"}, sink);
        if (t1 < 0 || t2 < 0) {
            state.SkipWithError("the batch command failed");
            break;
        }
        ratios.push_back(t1 / copy);
        twoRatios.push_back(t2 / (2 * copy));
        freshRatios.push_back(t1 / fresh);
        state.SetIterationTime(t1);
    }
    std::fclose(sink);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(f.size));
    benchpasses::report(state, "time_ratio", benchpasses::spreadOf(ratios));
    benchpasses::report(state, "two_files_ratio", benchpasses::spreadOf(twoRatios));
    benchpasses::report(state, "fresh_ratio", benchpasses::spreadOf(freshRatios));
}
BENCHMARK(BM_BatchLoadAndMerge)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
