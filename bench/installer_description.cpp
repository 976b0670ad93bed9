// Reading an installation description with 10,000 files in 20 file sets (parse, product, file
// sets with their archive sizes, pages, fields), against the physical limit of one bare pass
// over the text that finds every tag with memchr.
// Counters: "files_per_s"; "ratio" = reading time / bare scan time, the median over the passes
// (after one untimed pass of each), "ratio_lo" and "ratio_hi" the middle half of them.
#include "bench_passes.h"
#include "installer/engine/model/InstallationDescription.h"
#include "installer/engine/payload/PayloadArchive.h"
#include "tools/kitpack/ArchiveWriter.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSets = 20;
// With 20 sets this gives the 10,000 entries that the read check below expects from desc.files().
constexpr int kFilesPerSet = 500;

// Built once: text is the description, and archive holds one 16-byte entry per listed file so that
// readFileSets can match each file with its entry.
struct Description {
    std::string text;
    PayloadArchive archive;

    Description() {
        ArchiveWriter writer(1);
        std::string error;
        text = "<DravoGroupInstallation>\n<ProductDesc><Fullname>Bench</Fullname>"
               "<MajorVersion>1</MajorVersion></ProductDesc>\n";
        for (int s = 0; s < kSets; ++s) {
            text += "<FileSet Name=\"set" + std::to_string(s) + "\" Condition=\"[S" +
                    std::to_string(s) + "]==1\">\n";
            for (int f = 0; f < kFilesPerSet; ++f) {
                const std::string source =
                    "files\\set" + std::to_string(s) + "\\file" + std::to_string(f) + ".dat";
                text += "  <FN Dest=\"[INSTALLDIR]\\set" + std::to_string(s) + "\">" + source +
                        "</FN>\n";
                // The archive key is the source path with its backslashes dropped, e.g.
                // "files\set3\file7.dat" becomes "filesset3file7.dat", and each entry is 16 'x'
                // bytes, the size the read check looks for on the first file.
                std::string key;
                for (char c : source) {
                    if (c != '\\')
                        key += c;
                }
                writer.add(key, key, std::string(16, 'x'), 0, &error);
            }
            text += "</FileSet>\n";
        }
        text += "<Dialogs>\n";
        for (int p = 0; p < 10; ++p) {
            text += "<Page" + std::to_string(p) +
                    "><Text x=\"10\" y=\"10\">Page text</Text>"
                    "<Field Type=\"CheckBox\" x=\"10\" y=\"40\" Label=\"Option\">OPT" +
                    std::to_string(p) + "</Field></Page" + std::to_string(p) + ">\n";
        }
        text += "</Dialogs>\n</DravoGroupInstallation>\n";

        std::string bytes;
        writer.write(bytes, &error);
        // The archive goes through a temporary file named by the clock's tick count, is loaded
        // from it and then removed; a failed load only prints to stderr.
        const std::string path =
            (std::filesystem::temp_directory_path() /
             ("qk-bench-desc-" + std::to_string(Clock::now().time_since_epoch().count())))
                .string();
        std::ofstream(path, std::ios::binary).write(bytes.data(), bytes.size());
        if (archive.loadPayloadArchive(path.c_str(), 0, 0) != 0)
            std::fprintf(stderr, "archive did not load\n");
        std::filesystem::remove(path);
    }
};

Description& description() {
    static Description d;
    return d;
}

// Each counted tag costs two memchr calls, each starting where the last one stopped; a '<' with no
// later '>' ends the scan uncounted, and empty text gives 0.
size_t scanTags(const std::string& text) {
    size_t tags = 0;
    const char* p = text.c_str();
    const char* end = p + text.size();
    while ((p = static_cast<const char*>(std::memchr(p, '<', end - p))) != nullptr) {
        p = static_cast<const char*>(std::memchr(p, '>', end - p));
        if (p == nullptr)
            break;
        ++tags;
    }
    return tags;
}

void BM_ReadDescription(benchmark::State& state) {
    Description& d = description();
    // One pass of each, untimed.
    auto read = [&] {
        const auto t0 = Clock::now();
        InstallationDescription desc;
        desc.document().parseXml(d.text.c_str());
        desc.readProductDescription();
        desc.readFileSets(d.archive);
        desc.readPages(false);
        desc.readFields(false);
        const double t = std::chrono::duration<double>(Clock::now() - t0).count();
        if (desc.files().size() != kSets * kFilesPerSet || desc.files()[0].size != 16)
            state.SkipWithError("description not read");
        return t;
    };
    auto scan = [&] {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(scanTags(d.text));
        return std::chrono::duration<double>(Clock::now() - t0).count();
    };
    // These warm-up results are discarded, so the first timed iteration finds the allocator and
    // caches as later ones do.
    read();
    scan();
    double readSeconds = 0;
    std::vector<double> ratios;
    for (auto _ : state) {
        const double t = read();
        // Each ratio pairs a read with the scan that follows it, e.g. a 5 ms read against a 0.5 ms
        // scan records 10.
        ratios.push_back(t / scan());
        readSeconds += t;
        state.SetIterationTime(t);
    }
    // Total files read divided by total read time, e.g. 3 iterations taking 0.06 s in all give
    // 30,000 / 0.06 = 500,000.
    state.counters["files_per_s"] =
        static_cast<double>(kSets * kFilesPerSet) * state.iterations() / readSeconds;
    benchpasses::report(state, "ratio", benchpasses::quartilesOf(ratios));
}
BENCHMARK(BM_ReadDescription)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
