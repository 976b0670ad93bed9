// PFileStream reads of a cached 16 MB file, against the physical limit of a raw read of the same
// bytes in 1 MB chunks. Counter "ratio" = stream time / raw time (1.0 is the limit): the median
// over the passes, after one untimed pass of each, with "ratio_lo" and "ratio_hi" the middle
// half of the passes (first to third quartile).
#include "bench_passes.h"
#include "common/PFileStream.h"
#include "platform/os/File.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace {

// The 16 MB is a whole number of the raw read's 1 MB chunks, so that read ends on a 17th read that
// returns no bytes.
constexpr int kFileSize = 16 << 20;
constexpr int kRecordSize = 200;

using Clock = std::chrono::steady_clock;

// A scratch file written once per run and removed at exit.
struct ScratchFile {
    std::string path;
    std::string recordPath;
    ScratchFile() {
        auto base = std::filesystem::temp_directory_path();
        // The steady clock's tick count makes the names differ between runs started at different
        // moments.
        const std::string tag = std::to_string(Clock::now().time_since_epoch().count());
        path = (base / ("qk_bench_common_" + tag + ".bin")).string();
        recordPath = (base / ("qk_bench_common_" + tag + "_records.bin")).string();
        std::vector<char> data(kFileSize);
        for (size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<char>(i * 131 + 17);
        write(path, data.data(), data.size());

        PFileStream records;
        records.create(recordPath.c_str(), 0);
        int done = 0;
        // The source pointer steps 202 bytes for each 200-byte record, so the records span about
        // the plain file's 16 MB: 83055 of them, the last starting at byte 16776908.
        for (int written = 0; written + kRecordSize + 2 <= kFileSize; written += kRecordSize + 2)
            records.writeBlock16(data.data() + written, kRecordSize, &done);
    }
    ~ScratchFile() {
        std::remove(path.c_str());
        std::remove(recordPath.c_str());
    }
    static void write(const std::string& name, const char* data, size_t size) {
        os::File f;
        uint32_t done = 0;
        f.open(name.c_str(), os::GENERIC_WRITE, 0, os::CREATE_ALWAYS);
        f.write(data, static_cast<uint32_t>(size), &done);
    }
};

// A function-local static, so both files are written once, on the first benchmark's set-up before
// any timed pass, and removed by the destructor at program exit.
const ScratchFile& scratch() {
    static ScratchFile file;
    return file;
}

double seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

// The limit: the same bytes through the thinnest file layer, in large chunks.
double rawRead(const std::string& path, std::vector<char>& buffer) {
    // The clock starts before the open, so both the raw read and the stream read pay their opening
    // cost.
    auto start = Clock::now();
    os::File f;
    f.open(path.c_str(), os::GENERIC_READ, os::FILE_SHARE_READ, os::OPEN_EXISTING);
    uint32_t done = 0;
    do {
        f.read(buffer.data(), static_cast<uint32_t>(buffer.size()), &done);
        benchmark::DoNotOptimize(buffer.data());
    } while (done == buffer.size());
    return seconds(Clock::now() - start);
}

void BM_PFileStreamRead(benchmark::State& state) {
    const int blockSize = static_cast<int>(state.range(0));
    const ScratchFile& file = scratch();
    std::vector<char> rawBuffer(1 << 20);
    std::vector<char> block(static_cast<size_t>(blockSize));
    auto streamRead = [&] {
        auto start = Clock::now();
        PFileStream stream;
        stream.openFile(file.path.c_str(), os::GENERIC_READ, os::FILE_SHARE_READ, 0);
        int done = 0;
        do {
            stream.read(block.data(), blockSize, &done);
            benchmark::DoNotOptimize(block.data());
        } while (done == blockSize);
        return seconds(Clock::now() - start);
    };
    // One untimed pass of each, so the file sits in the system's cache and first-use costs stay
    // out of the ratios.
    rawRead(file.path, rawBuffer);
    streamRead();
    std::vector<double> ratios;
    for (auto _ : state) {
        // The raw read runs right before each stream read, so both share the machine's load at
        // that moment.
        const double raw = rawRead(file.path, rawBuffer);
        const double t = streamRead();
        ratios.push_back(t / raw);
        // With manual time, only the stream's seconds make the reported time; the raw read sets
        // only the ratio.
        state.SetIterationTime(t);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kFileSize);
    benchpasses::report(state, "ratio", benchpasses::quartilesOf(ratios));
}
// Stream block sizes of 4 KB, 64 KB and 1 MB.
BENCHMARK(BM_PFileStreamRead)->Arg(4 << 10)->Arg(64 << 10)->Arg(1 << 20)->UseManualTime();

void BM_PFileStreamReadBlock16(benchmark::State& state) {
    const ScratchFile& file = scratch();
    std::vector<char> rawBuffer(1 << 20);
    // 65535 is the largest length a 16-bit field holds, so any record fits this buffer.
    std::vector<char> block(65535);
    int64_t bytes = 0;
    auto streamRead = [&] {
        auto start = Clock::now();
        PFileStream stream;
        stream.openFile(file.recordPath.c_str(), os::GENERIC_READ, os::FILE_SHARE_READ, 0);
        uint16_t length = 0;
        int done = 0;
        int64_t read = 0;
        // Reading stops on a nonzero return or a zero length; `read` adds up the bytes each call
        // reports.
        while (stream.readBlock16(block.data(), &length, &done) == 0 && length > 0) {
            benchmark::DoNotOptimize(block.data());
            read += done;
        }
        return std::pair{seconds(Clock::now() - start), read};
    };
    rawRead(file.recordPath, rawBuffer);
    streamRead();
    std::vector<double> ratios;
    for (auto _ : state) {
        const double raw = rawRead(file.recordPath, rawBuffer);
        const auto [t, read] = streamRead();
        // Bytes are counted as read, not as kFileSize, because the record file's size differs from
        // the plain file's.
        bytes += read;
        ratios.push_back(t / raw);
        state.SetIterationTime(t);
    }
    state.SetBytesProcessed(bytes);
    benchpasses::report(state, "ratio", benchpasses::quartilesOf(ratios));
}
BENCHMARK(BM_PFileStreamReadBlock16)->UseManualTime();

} // namespace
