// Installing one large file (1 GB of incompressible bytes; QK_BENCH_LARGE_MB sets another size)
// with the real program, "kitsetup -gui=0 -quiet=1 -bin=<package>", against the physical limit
// of "tar -x" of the same file followed by "sync -f" of its folder, both run as child processes
// side by side in the same run, each iteration in turn.
// Counters: "install_s", "tar_sync_s", "ratio" = install time / tar + sync time, each the median
// of three rounds with "_lo" and "_hi" their range (a round that the machine's other load slows
// stays out of the median); "peak_MB" and "tar_peak_MB", the largest resident memory of each
// child over the rounds (goal: peak_MB at most 64, whatever the file's size).
#include "bench_passes.h"
#include "tools/kitpack/ArchiveWriter.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>
#include <zlib.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const char* const kDescription = R"(<DravoGroupInstallation>
  <ProductDesc><Fullname>Large Bench</Fullname><MajorVersion>1</MajorVersion>
    <MinorVersion>0</MinorVersion><MinestVersion>0</MinestVersion>
    <Website>http://bench.example</Website></ProductDesc>
  <Installation><Uninstall>
    <InstallLogFile>[DIR]\install.log</InstallLogFile>
    <InstallBackupFile>[DIR]\backup.bin</InstallBackupFile>
    <UninstallCmd>[DIR]\kitsetup</UninstallCmd>
    <UninstallXmlFile>[DIR]\uninstall.xml</UninstallXmlFile>
  </Uninstall></Installation>
  <FileSet Name="Core"><FN Dest="[DIR]">large.bin</FN></FileSet>
  <Dialogs><CopyProgress></CopyProgress><Finish></Finish></Dialogs>
  <UninstallDialogs><CopyProgress></CopyProgress><Finish></Finish></UninstallDialogs>
  <DefValues><Value Name="DIR" DataType="value">@DIR@</Value></DefValues>
</DravoGroupInstallation>)";

struct ChildResult {
    int status = -1;
    double seconds = 0;
    double peakMB = 0;
};

// Runs argv (argv[0] looked up on PATH) with `environment` added, waits, and measures it.
ChildResult runMeasured(const std::vector<std::string>& argv,
                        const std::vector<std::string>& environment) {
    std::vector<std::string> env = environment;
    for (char** e = environ; *e != nullptr; ++e)
        env.push_back(*e);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& e : env)
        envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    ChildResult result;
    const auto start = Clock::now();
    pid_t child = -1;
    if (posix_spawnp(&child, args[0], &actions, nullptr, args.data(), envp.data()) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return result;
    }
    posix_spawn_file_actions_destroy(&actions);
    struct rusage usage {};
    int status = 0;
    if (::wait4(child, &status, 0, &usage) != child)
        return result;
    result.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.peakMB = static_cast<double>(usage.ru_maxrss) / 1024.0; // kilobytes on Linux
    return result;
}

struct LargePackage {
    std::string root;
    std::string package;
    std::string tarFile;
    uint64_t bytes = 0;
    bool ready = false;

    LargePackage() {
        const char* sizeText = std::getenv("QK_BENCH_LARGE_MB");
        const uint64_t megabytes = sizeText ? std::strtoull(sizeText, nullptr, 10) : 1024;
        bytes = megabytes << 20;
        std::string folder = (fs::temp_directory_path() / "qk-bench-large-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr)
            return;
        root = folder;
        package = root + "/package.bin";
        tarFile = root + "/large.tar";
        // Made in a child of its own: a spawned program starts with its parent's peak memory
        // counted as its own, so the bench itself stays small.
        const pid_t maker = ::fork();
        if (maker == 0)
            ::_exit(make() ? 0 : 1);
        int status = 0;
        ready = maker > 0 && ::waitpid(maker, &status, 0) == maker && WIFEXITED(status) &&
                WEXITSTATUS(status) == 0;
    }

    bool make() const {
        // The file, in the source folder the tar is made from.
        std::string data(bytes, '\0');
        std::mt19937_64 random(5);
        for (size_t i = 0; i + 8 <= data.size(); i += 8) {
            const uint64_t r = random();
            std::memcpy(&data[i], &r, 8);
        }
        fs::create_directories(root + "/src");
        std::ofstream(root + "/src/large.bin", std::ios::binary).write(data.data(), data.size());
        std::string description = kDescription;
        description.replace(description.find("@DIR@"), 5, root + "/inst");
        ArchiveWriter writer(Z_BEST_SPEED);
        std::string error;
        writer.add("install.xml", "install.xml", description, 0, &error);
        writer.add("large.bin", "large.bin", std::move(data), 0, &error);
        std::string archive;
        if (!writer.write(archive, &error)) {
            std::fprintf(stderr, "cannot write the package: %s\n", error.c_str());
            return false;
        }
        std::ofstream(package, std::ios::binary).write(archive.data(), archive.size());
        const bool tarred =
            runMeasured({"tar", "-cf", tarFile, "-C", root + "/src", "large.bin"}, {}).status == 0;
        fs::remove(root + "/src/large.bin");
        return tarred;
    }
    ~LargePackage() {
        if (!root.empty())
            fs::remove_all(root);
    }
};

void BM_InstallOneLargeFile(benchmark::State& state) {
    static LargePackage p;
    if (!p.ready) {
        state.SkipWithError("the package could not be made");
        return;
    }
    const std::vector<std::string> environment = {
        "QK_REGISTRY_ROOT=" + p.root + "/registry", "TMPDIR=" + p.root + "/tmp",
        "XDG_STATE_HOME=" + p.root + "/state", "QK_EVENT_PREFIX=qk-bench-large-"};
    std::vector<double> installs, tars, ratios;
    double peak = 0, tarPeak = 0;
    for (auto _ : state) {
        for (const char* d : {"/inst", "/registry", "/state", "/tmp", "/untar"})
            fs::remove_all(p.root + d);
        fs::create_directories(p.root + "/tmp");
        fs::create_directories(p.root + "/untar");
        ::sync();
        const ChildResult install =
            runMeasured({KITSETUP_PATH, "-gui=0", "-quiet=1", "-bin=" + p.package}, environment);
        if (install.status != 0 || fs::file_size(p.root + "/inst/large.bin") != p.bytes) {
            state.SkipWithError("the installation failed");
            return;
        }
        ::sync();
        const ChildResult tar = runMeasured({"tar", "-xf", p.tarFile, "-C", p.root + "/untar"}, {});
        const ChildResult synced = runMeasured({"sync", "-f", p.root + "/untar/large.bin"}, {});
        if (tar.status != 0 || synced.status != 0) {
            state.SkipWithError("tar -x or sync failed");
            return;
        }
        const double tarSeconds = tar.seconds + synced.seconds;
        installs.push_back(install.seconds);
        tars.push_back(tarSeconds);
        ratios.push_back(install.seconds / tarSeconds);
        peak = std::max(peak, double(install.peakMB));
        tarPeak = std::max(tarPeak, double(tar.peakMB));
        state.SetIterationTime(install.seconds);
    }
    state.counters["MB"] = static_cast<double>(p.bytes >> 20);
    benchpasses::report(state, "install_s", benchpasses::spreadOf(installs));
    benchpasses::report(state, "tar_sync_s", benchpasses::spreadOf(tars));
    benchpasses::report(state, "ratio", benchpasses::spreadOf(ratios));
    state.counters["peak_MB"] = peak;
    state.counters["tar_peak_MB"] = tarPeak;
}
BENCHMARK(BM_InstallOneLargeFile)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

} // namespace
