// Extraction of a 256 MB payload (half incompressible, half compressible files of 4 MB) from a
// loaded archive, against the physical limit of zlib's bare one-call uncompress of the same
// entries into a buffer kept from call to call, timed in the same run.
// Counters: "extract_MBps", "uncompress_MBps"; "ratio" = extraction throughput / bare throughput
// (goal: at least 0.85), the median over the passes (after one untimed pass of each), "ratio_lo"
// and "ratio_hi" their range.
#include "bench_passes.h"
#include "installer/engine/payload/PayloadArchive.h"
#include "tools/kitpack/ArchiveWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kEntrySize = 4 << 20;
constexpr int kEntries = 64;

// Words with numbers, as in text and configuration files: about 4:1 under zlib.
std::string compressible(std::mt19937& random) {
    static const char* const words[] = {"quon ",   "render ", "irradiance ",   "sample ", "0.25 ",
                                        "light\n", "map ",    "[INSTALLDIR] ", "\t",      "value="};
    std::string s;
    s.reserve(kEntrySize + 32);
    while (s.size() < kEntrySize) {
        s += words[random() % 10];
        if (random() % 4 == 0)
            s += std::to_string(random() % 100000);
    }
    s.resize(kEntrySize);
    return s;
}

std::string incompressible(std::mt19937& random) {
    std::string s(kEntrySize, '\0');
    for (size_t i = 0; i < s.size(); i += 4) {
        uint32_t r = random();
        std::memcpy(&s[i], &r, 4);
    }
    return s;
}

struct Payload {
    PayloadArchive archive;
    std::vector<std::string> keys;
    uint64_t totalBytes = 0;

    Payload() {
        std::mt19937 random(42);
        ArchiveWriter writer(Z_BEST_SPEED);
        std::string error;
        for (int i = 0; i < kEntries; ++i) {
            std::string key = "payload\\file" + std::to_string(i) + ".bin";
            std::string data = (i % 2) ? incompressible(random) : compressible(random);
            totalBytes += data.size();
            writer.add(key, key, std::move(data), 0, &error);
            keys.push_back(key);
        }
        std::string bytes;
        writer.write(bytes, &error);
        const std::string path =
            (std::filesystem::temp_directory_path() /
             ("qk-bench-payload-" + std::to_string(Clock::now().time_since_epoch().count())))
                .string();
        std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
        if (archive.loadPayloadArchive(path.c_str(), 0, 0) != 0)
            std::fprintf(stderr, "payload did not load\n");
        std::filesystem::remove(path);
    }
};

Payload& payload() {
    static Payload p;
    return p;
}

void BM_ExtractPayload(benchmark::State& state) {
    Payload& p = payload();
    std::unique_ptr<unsigned char[]> bare(new unsigned char[kEntrySize + 1024]);
    auto extract = [&] {
        const auto t0 = Clock::now();
        for (const std::string& key : p.keys) {
            uint32_t length = 0;
            auto data = p.archive.extractEntry(key.c_str(), &length);
            benchmark::DoNotOptimize(data.get());
            if (length != kEntrySize)
                state.SkipWithError("extraction failed");
        }
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    auto uncompressAll = [&] {
        const auto t0 = Clock::now();
        for (const ArchiveEntry& e : p.archive.entries()) {
            uLongf size = kEntrySize + 1024;
            const unsigned char* src = p.archive.image() + e.headerOffset + kEntryHeaderSize;
            uncompress(bare.get(), &size, src, e.header.storedSize);
            benchmark::DoNotOptimize(bare.get());
        }
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    // One pass of each, untimed: the allocator and the caches as every later pass finds them.
    extract();
    uncompressAll();
    double extractSeconds = 0, bareSeconds = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        const double t = extract();
        const double b = uncompressAll();
        extractSeconds += t;
        bareSeconds += b;
        ratios.push_back(b / t);
        state.SetIterationTime(t);
    }
    const double mb = static_cast<double>(p.totalBytes) * state.iterations() / 1e6;
    state.counters["extract_MBps"] = mb / extractSeconds;
    state.counters["uncompress_MBps"] = mb / bareSeconds;
    benchpasses::report(state, "ratio", benchpasses::spreadOf(ratios));
    state.SetBytesProcessed(static_cast<int64_t>(p.totalBytes) * state.iterations());
}
BENCHMARK(BM_ExtractPayload)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

} // namespace
