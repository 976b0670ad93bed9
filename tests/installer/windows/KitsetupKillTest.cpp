// The packed installer program killed at its system calls: strace stops a realistic install, and
// the uninstaller the uninstall entry runs, with SIGKILL at the n-th call of each call that
// changes something on disk (the call is not made). After each kill the next run of the program
// must bring everything back: an install is run again and then uninstalled, an uninstall is run
// again through the entry; the world is then byte for byte as the user had it.
//
// The uninstall is run as its entry runs it: the entry's program copies itself into the
// temporary folder, starts the copy and waits for it; only the copy is traced and killed. Once
// the entry's command has ended, either the entry is still there with the uninstaller it runs,
// or nothing of the product is left at all: what the copy had still to remove after it let the
// entry go, the waiting program has removed.
//
// The user's world holds what is hardest to bring back: a file the package replaces that has a
// second name elsewhere (written in place), names at the file system's 255-byte limit (one
// replaced, one created), and, before each killed uninstall, the package's shortcut edited by
// the user (which the uninstall must leave). A second pair of sweeps keeps the state folder on
// another file system (a tmpfs), where the records' moves are copies.
//
// The normal suite tries an even spread of the kill points and the last of each call (the last
// two, and fewer of the spread, with the state folder elsewhere), where a run ends with its
// entry and its records' moves; QK_KILL_SWEEP=full tries them all.
#include "KitsetupWorld.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using qktest::readFile;

// Every call that changes what is on disk (or finishes writing it), where a kill leaves a state
// of its own.
const char* const kChanging[] = {
    "write", "pwrite64", "openat", "rename", "renameat2", "linkat", "unlink",    "unlinkat",
    "mkdir", "rmdir",    "fchmod", "fchown", "ftruncate", "fsync",  "fdatasync", "syncfs"};

class KitsetupKillTest : public qktest::KitsetupWorld {
protected:
    void SetUp() override {
        KitsetupWorld::SetUp();
        // The leak checker cannot run in a traced process: in a sanitizer build the programs
        // this test runs (under strace, and the next runs) check everything but leaks.
        const char* asan = std::getenv("ASAN_OPTIONS");
        // (nor the order of the libraries, the test's own being loaded first into the copy).
        const std::string options = std::string(asan ? asan : "") + (asan && *asan ? ":" : "") +
                                    "detect_leaks=0:verify_asan_link_order=0";
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
        strace_ = findStrace();
        full_ = std::getenv("QK_KILL_SWEEP") != nullptr &&
                std::string(std::getenv("QK_KILL_SWEEP")) == "full";
    }

    static std::string findStrace() {
        for (const char* path : {"/usr/bin/strace", "/bin/strace"}) {
            if (::access(path, X_OK) == 0)
                return path;
        }
        return {};
    }

    // How often each changing call is made by the first process of a run of these arguments
    // (with `copy`, by the uninstaller's copy that the entry's command starts).
    std::map<std::string, int> countCalls(const std::vector<std::string>& argv, bool copy = false) {
        const std::string trace = dir.file("count.trace");
        std::vector<std::string> command = {strace_, "-qq", "-o", trace, "-e", "trace=" + set()};
        if (copy) {
            traceCopy(command);
            command.clear();
        }
        command.insert(command.end(), argv.begin(), argv.end());
        EXPECT_EQ(run(command, "count"), 0) << err("count");
        traceCopy({});
        std::map<std::string, int> counts;
        std::ifstream in(trace);
        std::string line;
        while (std::getline(in, line)) {
            const size_t paren = line.find('(');
            if (paren != std::string::npos && paren > 0 && line[0] != '+' && line[0] != '-')
                ++counts[line.substr(0, paren)];
        }
        return counts;
    }

    static std::string set() {
        std::string out;
        for (const char* name : kChanging)
            out += (out.empty() ? "" : ",") + std::string(name);
        return out;
    }

    // The kill points to try: every one, or an even spread of about `bounded` of them, the last
    // `tail` of each call and every ftruncate.
    std::vector<std::pair<std::string, int>> points(const std::map<std::string, int>& counts,
                                                    size_t bounded, int tail) const {
        std::vector<std::pair<std::string, int>> all;
        for (const auto& [name, count] : counts) {
            for (int n = 1; n <= count; ++n)
                all.emplace_back(name, n);
        }
        if (full_ || all.size() <= bounded)
            return all;
        std::set<std::pair<std::string, int>> some;
        for (size_t k = 0; k < bounded; ++k)
            some.insert(all[k * all.size() / bounded]);
        for (const auto& [name, count] : counts) {
            // Every end of a write in place (few): a kill just before one leaves a file cut.
            for (int n = name == "ftruncate" ? 1 : std::max(1, count - tail + 1); n <= count; ++n)
                some.emplace(name, n);
        }
        return {some.begin(), some.end()};
    }

    // Runs the arguments under strace, killed at the n-th call named (with `copy`, only the
    // uninstaller's copy that the entry's command starts is traced).
    int killedRun(const std::vector<std::string>& argv, const std::string& call, int n,
                  bool copy = false) {
        std::vector<std::string> command = {strace_,
                                            "-f",
                                            "-qq",
                                            "-o",
                                            "/dev/null",
                                            "-e",
                                            "trace=" + call,
                                            "-e",
                                            "inject=" + call +
                                                ":signal=SIGKILL:when=" + std::to_string(n)};
        if (copy) {
            traceCopy(command);
            command.clear();
        }
        command.insert(command.end(), argv.begin(), argv.end());
        const int code = run(command, "killed");
        traceCopy({});
        return code;
    }

    // Makes the uninstaller's copy start again under this tracer command (none: as it is).
    void traceCopy(const std::vector<std::string>& tracer) {
        if (tracer.empty()) {
            ::unsetenv("QK_TRACE_PROGRAM");
            ::unsetenv("QK_TRACE_COMMAND");
            return;
        }
        std::string words;
        for (const std::string& word : tracer)
            words += (words.empty() ? "" : "\t") + word;
        environment("LD_PRELOAD", FAULT_SHIM_PATH);
        environment("QK_TRACE_PROGRAM", "quonuninst.dll");
        environment("QK_TRACE_COMMAND", words);
    }

    // The uninstaller as the entry's command starts it: the program and the action log copied
    // into a private folder of the temporary folder.
    std::vector<std::string> uninstallerCopy() {
        const std::string folder = dir.file("tmp/kitsetup-sweep");
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
        fs::copy_file(inst + "/kitsetup", folder + "/quonuninst.dll",
                      fs::copy_options::overwrite_existing);
        fs::copy_file(inst + "/install.log", folder + "/quonuninst.log",
                      fs::copy_options::overwrite_existing);
        fs::permissions(folder + "/quonuninst.log", fs::perms::owner_read | fs::perms::owner_write,
                        fs::perm_options::replace);
        return {folder + "/quonuninst.dll", "-uninstallFile=" + folder + "/quonuninst.log",
                std::string("-uninstallApp=") + kProduct, "-gui=0", "-quiet=1"};
    }

    // After a kill: the next runs bring everything back. False (with the failure said) when
    // they do not. An uninstall that left its entry is run again, or (`installFirst`) the
    // product is installed again first, as an upgrade would be, which runs the entry.
    bool recovers(const std::string& what, bool reinstall, bool installFirst = false) {
        if (reinstall || (installFirst && hasEntry())) {
            const int code = install(setup_, "again");
            EXPECT_EQ(code, 0) << what << ": the next install\n" << out("again") << err("again");
            if (code != 0)
                return false;
        }
        // The entry that is left still has the uninstaller it runs.
        if (hasEntry() && !fs::is_regular_file(inst + "/kitsetup")) {
            ADD_FAILURE() << what << ": the entry is left without its uninstaller";
            return false;
        }
        if (hasEntry()) {
            const int code = uninstall("recover");
            EXPECT_EQ(code, 0) << what << ": the uninstall\n" << out("recover") << err("recover");
            if (code != 0)
                return false;
        }
        const Snapshot now = afterUninstall();
        const Snapshot wanted = expected();
        // Only the names that differ: the bytes of a large file would hide the point.
        std::string differences;
        for (const auto& [path, entry] : now) {
            const auto was = wanted.find(path);
            if (was == wanted.end() || was->second != entry)
                differences += " " + path + (was == wanted.end() ? " (new)" : " (changed)");
        }
        for (const auto& [path, entry] : wanted) {
            if (now.count(path) == 0)
                differences += " " + path + " (gone)";
        }
        EXPECT_EQ(differences, "") << what;
        EXPECT_FALSE(hasEntry()) << what;
        // Nothing is left for a later run to finish either.
        const std::vector<std::string> records = names(runFolder());
        const bool listed =
            std::find(records.begin(), records.end(), "uninstalled.lst") != records.end();
        EXPECT_FALSE(listed) << what << ": the list of files still to remove stays";
        return differences.empty() && !hasEntry() && !listed;
    }

    // Kills the run that `prepare` sets up at each kill point in turn, each time followed by
    // the recovery; stops at the first point that does not recover.
    template <typename Prepare>
    void sweep(const char* what, const std::map<std::string, int>& counts, Prepare prepare,
               bool reinstall, bool copy = false) {
        int tried = 0;
        int recovered = 0;
        for (const auto& [call, n] : points(counts, spread_, tail_)) {
            const std::vector<std::string> argv = prepare();
            killedRun(argv, call, n, copy);
            ++tried;
            if (!recovers(std::string(what) + " killed at " + call + " #" + std::to_string(n),
                          reinstall, tried % 2 == 0))
                break;
            ++recovered;
        }
        EXPECT_EQ(recovered, tried);
        std::printf("%s kill points tried: %d, recovered: %d\n", what, tried, recovered);
    }

    // What the world must be after a recovery: as the user had it, and what the user changed
    // on purpose since.
    Snapshot expected() const {
        Snapshot out = before;
        for (const auto& [path, entry] : edited_)
            out[path] = entry;
        return out;
    }

    // The package and the user's world of these sweeps; false (with a skip said) when the
    // state folder is asked on another file system and none can be had here.
    void prepareWorld() {
        const std::string longName = std::string(251, 'n') + ".txt"; // 255 bytes
        const std::string newName = std::string(251, 'm') + ".txt";
        moreFiles = "<FN Dest=\"[DIR]\">shared.txt</FN><FN Dest=\"[DIR]\">" + longName +
                    "</FN><FN Dest=\"[DIR]\\data\">" + newName + "</FN>";
        std::string shared(200000, '\0');
        for (size_t i = 0; i < shared.size(); ++i)
            shared[i] = static_cast<char>('a' + i % 23);
        moreSources = {{"shared.txt", shared},
                       {longName, "the package's long name\n"},
                       {newName, "a new long name\n"}};
        setup_ = pack(0, true, 2 << 20);
        makeUserTree();
        // The user's file with a second name outside the install folder, and a file at a name
        // of the limit that the package replaces.
        std::string mine(200000, '\0');
        for (size_t i = 0; i < mine.size(); ++i)
            mine[i] = static_cast<char>('A' + i % 19);
        qktest::writeFile(inst + "/shared.txt", mine);
        fs::create_hard_link(inst + "/shared.txt", dir.file("world/elsewhere.txt"));
        qktest::writeFile(inst + "/" + longName, "the user's long name\n");
        before = world();
    }

    // Puts the state folder on a file system of its own: a private folder of a tmpfs. False
    // when there is none.
    bool stateElsewhere() {
        struct stat here {};
        struct stat there {};
        if (::stat(dir.path().c_str(), &here) != 0 || ::stat("/dev/shm", &there) != 0 ||
            here.st_dev == there.st_dev)
            return false;
        char pattern[] = "/dev/shm/kitsetup-kill-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            return false;
        otherState_ = pattern;
        environment("XDG_STATE_HOME", otherState_);
        // Where the records' moves are copies, the run's last calls matter most.
        spread_ = 6;
        tail_ = 2;
        return true;
    }

    void TearDown() override {
        if (!otherState_.empty())
            fs::remove_all(otherState_);
        KitsetupWorld::TearDown();
    }

    // The user edits the package's shortcut after the install: the uninstall leaves it.
    void editShortcut() {
        const std::string link = inst + "/menu/Tool.desktop";
        qktest::writeFile(link, qktest::readFile(link) + "Comment=the user's\n");
        const Snapshot now = world();
        edited_ = {{"inst/menu", now.at("inst/menu")},
                   {"inst/menu/Tool.desktop", now.at("inst/menu/Tool.desktop")}};
    }

    void installSweep() {
        const std::vector<std::string> installArgs = {setup_, "-gui=0", "-quiet=1"};
        const auto counts = countCalls(installArgs);
        ASSERT_TRUE(recovers("a run without a kill", false));
        sweep(
            "install", counts, [&] { return installArgs; }, true);
    }

    void uninstallSweep() {
        ASSERT_EQ(install(setup_), 0) << err("install");
        editShortcut();
        const auto counts = countCalls(uninstallCommand(), true);
        ASSERT_TRUE(recovers("an uninstall without a kill", false));
        sweep(
            "uninstall", counts,
            [&] {
                EXPECT_EQ(install(setup_), 0) << err("install");
                editShortcut();
                return uninstallCommand();
            },
            false, true);
    }

    std::string strace_;
    bool full_ = false;
    std::string setup_;
    std::string otherState_;
    size_t spread_ = 20;
    int tail_ = 1;
    std::map<std::string, std::string> edited_;
};

TEST_F(KitsetupKillTest, AnInstallKilledAtAnyCallIsUndoneByTheNextRun) {
    if (strace_.empty())
        GTEST_SKIP() << "strace is not installed";
    prepareWorld();
    installSweep();
}

TEST_F(KitsetupKillTest, AnUninstallKilledAtAnyCallIsFinishedByTheNextRun) {
    if (strace_.empty())
        GTEST_SKIP() << "strace is not installed";
    prepareWorld();
    uninstallSweep();
}

TEST_F(KitsetupKillTest, WithTheStateFolderOnAnotherFileSystemTooAnInstallIsUndone) {
    if (strace_.empty())
        GTEST_SKIP() << "strace is not installed";
    if (!stateElsewhere())
        GTEST_SKIP() << "no tmpfs (/dev/shm) on another file system than the test's folder";
    prepareWorld();
    installSweep();
}

TEST_F(KitsetupKillTest, WithTheStateFolderOnAnotherFileSystemTooAnUninstallIsFinished) {
    if (strace_.empty())
        GTEST_SKIP() << "strace is not installed";
    if (!stateElsewhere())
        GTEST_SKIP() << "no tmpfs (/dev/shm) on another file system than the test's folder";
    prepareWorld();
    uninstallSweep();
}

} // namespace
