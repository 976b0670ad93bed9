/*
 * Turns the viewer's arguments into a LaunchPlan and carries out any batch work at once. No
 * arguments asks for a file dialog. One argument prints help or shows that file. More arguments
 * are read in order as -load, -save and -nodisplay. Loads are merged into session.map, which is
 * created here, and saves write it as it stands at that point. Every exit path frees session.map.
 * A Show plan leaves it in the session for the viewer.
 */
#include "viewer/CommandLine.h"

#include <cstring>

#include "viewer/ConsoleProgress.h"
#include "viewer/FailureLines.h"

namespace lumascope {

namespace {

constexpr const char* kUsageText =
    "Usage:\n\nlumascope\n  opens a dialog for choosing an irradiance map\n\n"
    "lumascope <filename>\n  displays the specified irradiance map\n\n"
    "lumascope -load <filename> {-load <filename>} [-save <filename>] [-nodisplay]\n"
    "  merges the specified irradiance maps and writes them to the specified file\n\n"
    "lumascope -help\n  prints this help message\n\n";

bool is(const char* arg, const char* option) {
    return std::strcmp(arg, option) == 0;
}

LaunchPlan exitWith(int code) {
    LaunchPlan plan;
    plan.action = LaunchPlan::Action::Exit;
    plan.exitCode = code;
    return plan;
}

// Resetting the pointer makes a second call do nothing.
void freeMap(ViewerSession& session) {
    if (session.map) {
        session.map->clear();
        QUtils::deleteDefaultIrradianceMap(session.map);
        session.map = nullptr;
    }
}

bool isHelp(const char* arg) {
    return is(arg, "-help") || is(arg, "--help") || is(arg, "-h");
}

// The map each "-load" reads its file into before its samples join the session's map. One
// serves every file of a run.
class LoadMap {
public:
    // Created only on the first -load, so runs that load nothing never allocate one; the
    // destructor frees it on every return from runCommandLine.
    LoadMap() = default;
    ~LoadMap() {
        if (map_) {
            map_->clear();
            QUtils::deleteDefaultIrradianceMap(map_);
        }
    }
    LoadMap(const LoadMap&) = delete;
    LoadMap& operator=(const LoadMap&) = delete;

    IrradianceMap* get() {
        if (!map_)
            map_ = QUtils::newDefaultIrradianceMap();
        return map_;
    }

private:
    IrradianceMap* map_ = nullptr;
};

// Loads one file and merges it into the session's map; false when it cannot be loaded.
bool loadAndMerge(ViewerSession& session, LoadMap& loaded, const char* fileName, std::FILE* out,
                  std::FILE* err) {
    IrradianceMap* other = loaded.get();
    // A failed allocation is reported like a file that cannot be loaded.
    if (!other || other->load(fileName, 0, 0.0f) != 0) {
        std::fprintf(out, "Error loading file \"%s\"\n", fileName);
        std::fflush(out);
        std::fputs(loadFailureLine(fileName, other).c_str(), err);
        return false;
    }
    std::fprintf(out, "Loaded file \"%s\"\n", fileName);
    // A progress object of its own for each merge: end() leaves the title empty.
    ConsoleProgress progress("Adding samples", out);
    // The samples change hands: the loaded map is emptied for the next file.
    if (QUtils::mergeAndClear(session.map, other, &progress) != 0) {
        std::fprintf(out, "Error loading file \"%s\"\n", fileName);
        std::fflush(out);
        std::fputs(loadFailureLine(fileName, session.map).c_str(), err);
        return false;
    }
    return true;
}

} // namespace

void printUsage(std::FILE* out) {
    std::fprintf(out, "Quon irradiance map viewer\n\n");
    std::fputs(kUsageText, out);
}

LaunchPlan runCommandLine(int argc, const char* const* argv, ViewerSession& session, std::FILE* out,
                          std::FILE* err) {
    // Set on every path; only the batch path that goes on to show the merged map clears it again.
    session.loadFlag = 1;
    if (argc <= 1) {
        LaunchPlan plan;
        plan.action = LaunchPlan::Action::ChooseFile;
        return plan;
    }
    // Any single argument except a help option is taken as a file name, even "-load" or
    // "-nodisplay".
    if (argc == 2) {
        if (isHelp(argv[1])) {
            printUsage(out);
            return exitWith(kExitUsage);
        }
        session.setFileName(argv[1]);
        LaunchPlan plan;
        plan.action = LaunchPlan::Action::Show;
        return plan;
    }

    session.map = QUtils::newDefaultIrradianceMap();
    if (!session.map) {
        std::fputs("lumascope: not enough memory for a map\n", err);
        return exitWith(kExitLoadFailed);
    }
    bool display = true;
    LoadMap loaded;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        // A trailing "-load" or "-save" with no file after it falls through to the usage branch.
        if (is(arg, "-load") && i + 1 < argc) {
            if (!loadAndMerge(session, loaded, argv[++i], out, err)) {
                freeMap(session);
                return exitWith(kExitLoadFailed);
            }
        } else if (is(arg, "-save") && i + 1 < argc) {
            const char* fileName = argv[++i];
            // Arguments are handled in order, so "-save a -load b" writes a before b's samples
            // join the map.
            if (session.map->save(fileName) != 0) {
                std::fprintf(out, "Error saving file '%s'\n", fileName);
                std::fflush(out);
                std::fputs(saveFailureLine(fileName, session.map).c_str(), err);
                freeMap(session);
                return exitWith(kExitSaveFailed);
            }
        } else if (is(arg, "-nodisplay")) {
            display = false;
        } else {
            printUsage(out);
            freeMap(session);
            return exitWith(kExitUsage);
        }
    }
    // With -nodisplay the work is done, and the map is freed before exiting.
    if (!display) {
        freeMap(session);
        return exitWith(kExitOk);
    }
    // The Show plan carries the merged map in session.map with no file name; the map is not freed
    // here, so the session keeps it.
    session.loadFlag = 0;
    session.fileName.clear();
    LaunchPlan plan;
    plan.action = LaunchPlan::Action::Show;
    return plan;
}

} // namespace lumascope
