// Installing 10,000 small files (about 22 MB) with the packed installer program in quiet console
// mode, against the physical limit of unpacking the same files with `tar -x` followed by
// `sync -f` on the same file system, both timed in the same run, one after the other in each
// round (the machine may be shared: only the ratio of the two is meaningful).
// Counters: "kitsetup_s", "tar_sync_s"; "ratio" = installer time / tar time (goal: at most 2,
// with every record of the installation on the device before its change); each the median over
// the rounds, with "_lo" and "_hi" their range.
#include <benchmark/benchmark.h>

#include "bench_passes.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 100;
constexpr size_t kFileSize = 2200;

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<long>(bytes.size()));
}

// Runs a program (no shell) with its output into `out`: its exit code, or -1.
int run(const std::vector<std::string>& argv, const std::string& out) {
    std::vector<char*> args;
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t child = -1;
    const int started = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return -1;
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// The package and the tar file of the same tree, made once.
struct Material {
    std::string root;
    std::string setup;
    std::string tarFile;
    bool ok = false;

    Material() {
        root = (fs::temp_directory_path() /
                ("qk-bench-smallfiles-" + std::to_string(Clock::now().time_since_epoch().count())))
                   .string();
        const std::string src = root + "/src";
        fs::create_directories(src + "/tree");
        std::mt19937 random(5);
        static const char* const words[] = {"quon ", "render ", "value=", "0.25 ", "light\n",
                                            "map ",  "sample ", "[x] ",   "\t",    "path/"};
        std::string description = "<DravoGroupInstallation>\n<ProductDesc><Fullname>Small Files"
                                  "</Fullname><MajorVersion>1</MajorVersion><MinorVersion>0"
                                  "</MinorVersion><MinestVersion>0</MinestVersion><Website>"
                                  "http://small.example</Website></ProductDesc>\n"
                                  "<Installation><Uninstall><InstallLogFile>[DIR]\\install.log"
                                  "</InstallLogFile><InstallBackupFile>[DIR]\\backup.bin"
                                  "</InstallBackupFile></Uninstall></Installation>\n"
                                  "<FileSet Name=\"Core\">\n";
        for (int d = 0; d < kFolders; ++d) {
            const std::string folder = "tree/d" + std::to_string(d);
            fs::create_directories(src + "/" + folder);
            for (int f = 0; f < kFilesPerFolder; ++f) {
                const std::string name = "f" + std::to_string(f) + ".txt";
                std::string text;
                while (text.size() < kFileSize)
                    text += words[random() % 10];
                text.resize(kFileSize);
                writeFile(src + "/" + folder + "/" + name, text);
                description += "<FN Dest=\"[DIR]\\d" + std::to_string(d) + "\">tree\\d" +
                               std::to_string(d) + "\\" + name + "</FN>\n";
            }
        }
        description += "</FileSet>\n<Dialogs><CopyProgress></CopyProgress></Dialogs>\n"
                       "<UninstallDialogs><CopyProgress></CopyProgress></UninstallDialogs>\n"
                       "<DefValues><Value Name=\"DIR\" DataType=\"value\">" +
                       root + "/inst</Value></DefValues>\n</DravoGroupInstallation>\n";
        writeFile(src + "/install.xml", description);
        setup = root + "/setup.bin";
        tarFile = root + "/tree.tar";
        ok = run({KITPACK_PATH, "--program", KITSETUP_PATH, "--description", src + "/install.xml",
                  "--output", setup},
                 root + "/kitpack.out") == 0 &&
             run({"tar", "-cf", tarFile, "-C", src + "/tree", "."}, root + "/tar.out") == 0;
        ::setenv("QK_REGISTRY_ROOT", (root + "/registry").c_str(), 1);
        ::setenv("XDG_STATE_HOME", (root + "/state").c_str(), 1);
        ::setenv("TMPDIR", root.c_str(), 1);
    }
    ~Material() {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    // Removes what an installation made, so that the next one starts on an empty target.
    void reset() const {
        std::error_code ec;
        for (const char* name : {"/inst", "/untar", "/registry", "/state"})
            fs::remove_all(root + name, ec);
        fs::create_directories(root + "/untar");
    }
};

double seconds(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void BM_InstallSmallFiles(benchmark::State& state) {
    static const Material material;
    if (!material.ok) {
        state.SkipWithError("the package or the tar file could not be made");
        return;
    }
    std::vector<double> installs, tars, ratios;
    for (auto _ : state) {
        // Each side starts on a quiet file system: what removing the last round's files left
        // for the device is written before the clock runs.
        state.PauseTiming();
        material.reset();
        run({"sync", "-f", material.root}, material.root + "/sync.out");
        state.ResumeTiming();
        auto start = Clock::now();
        if (run({material.setup, "-gui=0", "-quiet=1"}, material.root + "/install.out") != 0) {
            state.SkipWithError("the installation failed");
            return;
        }
        const double install = seconds(start);
        state.PauseTiming();
        run({"sync", "-f", material.root}, material.root + "/sync.out");
        state.ResumeTiming();
        start = Clock::now();
        if (run({"tar", "-xf", material.tarFile, "-C", material.root + "/untar"},
                material.root + "/untar.out") != 0 ||
            run({"sync", "-f", material.root + "/untar"}, material.root + "/sync.out") != 0) {
            state.SkipWithError("tar -x or sync failed");
            return;
        }
        const double tar = seconds(start);
        installs.push_back(install);
        tars.push_back(tar);
        ratios.push_back(install / tar);
    }
    benchpasses::report(state, "kitsetup_s", benchpasses::spreadOf(installs));
    benchpasses::report(state, "tar_sync_s", benchpasses::spreadOf(tars));
    benchpasses::report(state, "ratio", benchpasses::spreadOf(ratios));
}
BENCHMARK(BM_InstallSmallFiles)->Iterations(5)->Unit(benchmark::kSecond);

} // namespace
