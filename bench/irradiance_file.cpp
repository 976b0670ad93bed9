// Map files of 1M samples: load against a raw read of the same bytes from the page cache, save
// against a raw write of the same bytes. Counter "throughput_ratio" = raw time / map time
// (1.0 is the limit; the goal is at least 0.5). Loading again into the same map reuses its
// blocks; loading into a new map also pays the first touch of 84 MB of fresh pages, so that
// case is set against a raw read into a newly allocated buffer of the file's size as well
// ("fresh_ratio"). Each benchmark runs one untimed pass first (the page cache, the map's blocks,
// the allocator's free memory all as they stay), then kPasses passes an iteration, and
// reports each ratio as the median over all its passes with "_lo" and "_hi" their range.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_passes.h"
#include "irradiance/IrradianceMap.h"
#include "irradiance_samples.h"
#include "platform/os/File.h"

namespace {

constexpr int kSamples = 1000000;
// Timed passes an iteration: a spread even where the harness runs one iteration.
constexpr int kPasses = 3;
using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

struct MapFiles {
    std::string mapPath;
    std::string rawPath;
    IrradianceMap* map;
    MapFiles() {
        const auto base = std::filesystem::temp_directory_path();
        const std::string tag = std::to_string(Clock::now().time_since_epoch().count());
        mapPath = (base / ("qk_bench_irr_" + tag + ".qnmap")).string();
        rawPath = (base / ("qk_bench_irr_" + tag + ".raw")).string();
        map = QUtils::newDefaultIrradianceMap();
        irrbench::fillMap(*map, kSamples, irrbench::Uniform);
        map->save(mapPath.c_str());
    }
    ~MapFiles() {
        QUtils::deleteDefaultIrradianceMap(map);
        std::remove(mapPath.c_str());
        std::remove(rawPath.c_str());
    }
};

MapFiles& files() {
    static MapFiles f;
    return f;
}

double rawRead(const std::string& path, std::vector<char>& buffer) {
    const auto start = Clock::now();
    os::File f;
    f.open(path.c_str(), os::GENERIC_READ, os::FILE_SHARE_READ, os::OPEN_EXISTING);
    uint32_t done = 0;
    do {
        f.read(buffer.data(), static_cast<uint32_t>(buffer.size()), &done);
        benchmark::DoNotOptimize(buffer.data());
    } while (done == buffer.size());
    return seconds(Clock::now() - start);
}

double rawWrite(const std::string& path, const std::vector<char>& bytes) {
    const auto start = Clock::now();
    os::File f;
    f.open(path.c_str(), os::GENERIC_READ | os::GENERIC_WRITE, os::FILE_SHARE_READ,
           os::CREATE_ALWAYS);
    const size_t chunk = 1 << 20;
    for (size_t at = 0; at < bytes.size(); at += chunk) {
        uint32_t done = 0;
        const size_t n = std::min(chunk, bytes.size() - at);
        f.write(bytes.data() + at, static_cast<uint32_t>(n), &done);
    }
    f.close();
    return seconds(Clock::now() - start);
}

void BM_LoadCurrentVersion(benchmark::State& state) {
    MapFiles& f = files();
    std::vector<char> buffer(1 << 20);
    IrradianceMap* map = QUtils::newDefaultIrradianceMap();
    // The page cache warm, and the map's blocks there for every timed load to reuse.
    rawRead(f.mapPath, buffer);
    map->load(f.mapPath.c_str(), 0, 0.0f);
    std::vector<double> ratios;
    for (auto _ : state) {
        double timed = 0.0;
        for (int pass = 0; pass < kPasses; ++pass) {
            const double raw = rawRead(f.mapPath, buffer);
            const auto start = Clock::now();
            const int rc = map->load(f.mapPath.c_str(), 0, 0.0f);
            const double t = seconds(Clock::now() - start);
            if (rc != 0 || map->enumerate(0, nullptr) != kSamples)
                state.SkipWithError("load failed");
            ratios.push_back(raw / t);
            timed += t;
        }
        state.SetIterationTime(timed);
    }
    QUtils::deleteDefaultIrradianceMap(map);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPasses *
                            (88 + 84LL * kSamples));
    benchpasses::report(state, "throughput_ratio", benchpasses::spreadOf(ratios));
}
BENCHMARK(BM_LoadCurrentVersion)->UseManualTime()->Unit(benchmark::kMillisecond);

double rawReadFresh(const std::string& path, size_t size) {
    const auto start = Clock::now();
    os::File f;
    f.open(path.c_str(), os::GENERIC_READ, os::FILE_SHARE_READ, os::OPEN_EXISTING);
    char* buffer = static_cast<char*>(std::malloc(size));
    size_t at = 0;
    uint32_t done = 0;
    do {
        const size_t n = std::min<size_t>(1 << 20, size - at);
        f.read(buffer + at, static_cast<uint32_t>(n), &done);
        at += done;
    } while (done > 0 && at < size);
    benchmark::DoNotOptimize(buffer);
    std::free(buffer);
    return seconds(Clock::now() - start);
}

void BM_LoadIntoNewMap(benchmark::State& state) {
    MapFiles& f = files();
    std::vector<char> buffer(1 << 20);
    const size_t size = 88 + 84ULL * kSamples;
    // One pass untimed: the page cache warm, the allocator as later passes find it.
    rawRead(f.mapPath, buffer);
    rawReadFresh(f.mapPath, size);
    {
        IrradianceMap* map = QUtils::newDefaultIrradianceMap();
        map->load(f.mapPath.c_str(), 0, 0.0f);
        QUtils::deleteDefaultIrradianceMap(map);
    }
    std::vector<double> ratios, freshRatios;
    for (auto _ : state) {
        double timed = 0.0;
        for (int pass = 0; pass < kPasses; ++pass) {
            const double raw = rawRead(f.mapPath, buffer);
            const double fresh = rawReadFresh(f.mapPath, size);
            IrradianceMap* map = QUtils::newDefaultIrradianceMap();
            const auto start = Clock::now();
            const int rc = map->load(f.mapPath.c_str(), 0, 0.0f);
            const double t = seconds(Clock::now() - start);
            QUtils::deleteDefaultIrradianceMap(map);
            if (rc != 0)
                state.SkipWithError("load failed");
            ratios.push_back(raw / t);
            freshRatios.push_back(fresh / t);
            timed += t;
        }
        state.SetIterationTime(timed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPasses *
                            static_cast<int64_t>(size));
    benchpasses::report(state, "throughput_ratio", benchpasses::spreadOf(ratios));
    benchpasses::report(state, "fresh_ratio", benchpasses::spreadOf(freshRatios));
}
BENCHMARK(BM_LoadIntoNewMap)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_SaveCurrentVersion(benchmark::State& state) {
    MapFiles& f = files();
    std::vector<char> bytes(88 + 84ULL * kSamples, 'x');
    // One pass untimed: both files there, as every timed pass replaces them.
    rawWrite(f.rawPath, bytes);
    f.map->save(f.mapPath.c_str());
    std::vector<double> ratios;
    for (auto _ : state) {
        double timed = 0.0;
        for (int pass = 0; pass < kPasses; ++pass) {
            const double raw = rawWrite(f.rawPath, bytes);
            const auto start = Clock::now();
            const int rc = f.map->save(f.mapPath.c_str());
            const double t = seconds(Clock::now() - start);
            if (rc != 0)
                state.SkipWithError("save failed");
            ratios.push_back(raw / t);
            timed += t;
        }
        state.SetIterationTime(timed);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kPasses *
                            (88 + 84LL * kSamples));
    benchpasses::report(state, "throughput_ratio", benchpasses::spreadOf(ratios));
}
BENCHMARK(BM_SaveCurrentVersion)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
