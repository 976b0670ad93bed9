// Fuzz entry of lumascope's command line: the input's NUL-separated pieces are the arguments.
// Every file an argument names is in this process's folder: a single digit names one of the
// map files of the irradiance seeds (copied there once), any other word a file of that name
// there (its '/' and '.' made '_'), and the program works from there, so that loads read and
// saves write only there. The plan
// must be one the program can carry out, and every map not handed on is freed.
#include "FuzzSupport.h"
#include "viewer/CommandLine.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

const std::vector<std::string>& maps() {
    static const std::vector<std::string> copied = [] {
        std::vector<fs::path> seeds;
        for (const auto& entry : fs::directory_iterator(QK_VIEWER_FUZZ_MAPS))
            seeds.push_back(entry.path());
        std::sort(seeds.begin(), seeds.end());
        std::vector<std::string> names;
        fs::create_directories(qkfuzz::file("maps"));
        for (const fs::path& seed : seeds) {
            const std::string name = qkfuzz::file("maps/" + seed.filename().string());
            fs::copy_file(seed, name, fs::copy_options::overwrite_existing);
            names.push_back(name);
            if (names.size() == 10)
                break;
        }
        fs::create_directories(qkfuzz::file("f"));
        return names;
    }();
    return copied;
}

std::string argument(const std::string& piece) {
    if (!piece.empty() && piece[0] == '-')
        return piece;
    if (piece.size() == 1 && piece[0] >= '0' && piece[0] <= '9') {
        const size_t index = static_cast<size_t>(piece[0] - '0');
        if (index < maps().size())
            return maps()[index];
    }
    std::string name = piece;
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), '.', '_');
    return qkfuzz::file("f/" + name.substr(0, 200));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    maps();
    std::vector<std::string> arguments = {"lumascope"};
    size_t start = 0;
    for (size_t i = 0; i <= size && arguments.size() < 12; ++i) {
        if (i == size || data[i] == 0) {
            arguments.push_back(
                argument(std::string(reinterpret_cast<const char*>(data) + start, i - start)));
            start = i + 1;
        }
    }
    if (size == 0)
        arguments.pop_back();
    std::vector<const char*> argv;
    for (const std::string& a : arguments)
        argv.push_back(a.c_str());

    static std::FILE* const sink = std::fopen("/dev/null", "w");
    // An option's word may stand where a file name is read ("-save -x"): such a name is
    // relative, so the program works from the folder of names for the call.
    std::error_code ec;
    const fs::path started = fs::current_path(ec);
    qkfuzz::check(!ec && ::chdir(qkfuzz::file("f").c_str()) == 0);
    lumascope::ViewerSession session;
    const lumascope::LaunchPlan plan =
        lumascope::runCommandLine(static_cast<int>(argv.size()), argv.data(), session, sink, sink);
    qkfuzz::check(::chdir(started.c_str()) == 0);
    using Action = lumascope::LaunchPlan::Action;
    qkfuzz::check(plan.exitCode >= lumascope::kExitOk && plan.exitCode <= lumascope::kExitNoWindow);
    if (plan.action == Action::Show)
        qkfuzz::check(session.loadFlag == 1 ? !session.fileName.empty() : session.map != nullptr);
    else
        qkfuzz::check(session.map == nullptr);
    if (plan.action != Action::Exit)
        qkfuzz::check(plan.exitCode == lumascope::kExitOk);
    QUtils::deleteDefaultIrradianceMap(session.map);

    for (const auto& entry : fs::directory_iterator(qkfuzz::file("f"), ec))
        fs::remove_all(entry.path(), ec);
    return 0;
}
