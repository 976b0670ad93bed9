#include "platform/os/Process.h"

#include "platform/os/CommandLine.h"
#include "platform/os/File.h"
#include "platform/os/Folder.h"
#include "platform/os/LastError.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace os {

bool whenForking(void (*prepare)(), void (*parent)(), void (*child)()) {
    return ::pthread_atfork(prepare, parent, child) == 0;
}

namespace {

std::mutex openerMutex;
std::vector<std::string>& openerStorage() {
    static std::vector<std::string> opener{"xdg-open"};
    return opener;
}

bool isDirectory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The file actions and attributes of one spawn, released however the spawn ends.
class SpawnSetup {
public:
    SpawnSetup() {
        actionsReady_ = posix_spawn_file_actions_init(&actions_) == 0;
        attributesReady_ = posix_spawnattr_init(&attributes_) == 0;
    }
    ~SpawnSetup() {
        if (actionsReady_)
            posix_spawn_file_actions_destroy(&actions_);
        if (attributesReady_)
            posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    bool ready() const { return actionsReady_ && attributesReady_; }
    posix_spawn_file_actions_t* actions() { return &actions_; }
    posix_spawnattr_t* attributes() { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
    bool actionsReady_ = false;
    bool attributesReady_ = false;
};

// Starts `file` (a path, or a bare name looked up in PATH) with the arguments argv (argv[0] as
// the program's name); `inherited` (when not negative) is a descriptor the child keeps open.
bool spawn(const std::string& file, const std::vector<std::string>& argv,
           const char* currentDirectory, ProcessId* id, int inherited) {
    const std::string& program = file;
    std::vector<std::string> args = argv;
    args[0] = toNativePath(argv[0].c_str());
    std::vector<char*> pointers;
    pointers.reserve(args.size() + 1);
    for (std::string& arg : args)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    SpawnSetup setup;
    if (!setup.ready()) {
        setLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    // A descriptor duplicated onto itself loses its close-on-exec flag in the child alone.
    if (inherited >= 0 &&
        posix_spawn_file_actions_adddup2(setup.actions(), inherited, inherited) != 0) {
        setLastError(ERROR_NOT_ENOUGH_MEMORY);
        return false;
    }
    if (currentDirectory != nullptr && *currentDirectory != '\0') {
        const std::string directory = toNativePath(currentDirectory);
        // The child would fail after the fork; the caller learns of it here instead.
        if (!isDirectory(directory)) {
            setLastError(ERROR_PATH_NOT_FOUND);
            return false;
        }
        if (posix_spawn_file_actions_addchdir_np(setup.actions(), directory.c_str()) != 0) {
            setLastError(ERROR_NOT_ENOUGH_MEMORY);
            return false;
        }
    }
    // The child starts with the default signal dispositions and an empty signal mask.
    sigset_t all;
    sigset_t none;
    sigfillset(&all);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(setup.attributes(), &all);
    posix_spawnattr_setsigmask(setup.attributes(), &none);
    posix_spawnattr_setflags(setup.attributes(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    pid_t pid = 0;
    const bool searchPath = program.find('/') == std::string::npos;
    const int rc = searchPath ? posix_spawnp(&pid, program.c_str(), setup.actions(),
                                             setup.attributes(), pointers.data(), environ)
                              : posix_spawn(&pid, program.c_str(), setup.actions(),
                                            setup.attributes(), pointers.data(), environ);
    if (rc != 0) {
        setLastError(errorFromErrno(rc));
        return false;
    }
    if (id != nullptr)
        *id = pid;
    return true;
}

// Why a folder on a trusted program's way could let another user put something else there, or
// empty: it is this user's or root's, and no one else may write it unless it is sticky (then
// what stands in it can only be removed by its owner).
std::string folderDistrust(const std::string& path, const Facts& facts) {
    if (!facts.isFolder)
        return path + " is not a folder";
    if (!facts.ownedByMe() && facts.owner != 0)
        return "the folder " + path + " belongs to another user";
    if (facts.sharedForWriting() && (facts.mode & S_ISVTX) == 0)
        return "the folder " + path + " can be written by other users";
    return {};
}

} // namespace

bool startProgram(const std::vector<std::string>& argv, const char* currentDirectory,
                  ProcessId* id) {
    if (argv.empty() || argv[0].empty()) {
        setLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return spawn(toNativePath(argv[0].c_str()), argv, currentDirectory, id, -1);
}

int openTrustedProgram(const char* path, std::string* why) {
    auto refuse = [&](const std::string& reason) {
        if (why)
            *why = reason;
        return -1;
    };
    const std::string named = toNativePath(path != nullptr ? path : "");
    if (named.empty() || named[0] != '/')
        return refuse("the program " + named + " is not named by an absolute path");
    // The path as the system resolves it now; from there on every step is made relative to
    // the folder held open before it, refusing links, so that nothing can be swapped in.
    char resolved[PATH_MAX];
    if (::realpath(named.c_str(), resolved) == nullptr)
        return refuse("the program " + named + " cannot be found");
    const std::string real = resolved;
    Folder folder;
    if (!folder.open("/", false))
        return refuse("the root folder cannot be opened");
    std::string problem = folderDistrust("/", folder.facts());
    size_t at = 1;
    for (size_t slash; problem.empty() && (slash = real.find('/', at)) != std::string::npos;
         at = slash + 1) {
        Folder next;
        if (!next.openIn(folder, real.substr(at, slash - at)))
            return refuse("the folder " + real.substr(0, slash) + " cannot be opened");
        problem = folderDistrust(real.substr(0, slash), next.facts());
        folder = std::move(next);
    }
    if (!problem.empty())
        return refuse(problem);
    const int fd = folder.openFile(real.substr(at), O_RDONLY | O_NONBLOCK);
    if (fd < 0)
        return refuse("the program " + real + " cannot be opened");
    const Facts facts = factsOf(fd);
    problem = !facts.isRegular                         ? "is not a regular file"
              : !facts.ownedByMe() && facts.owner != 0 ? "belongs to another user"
              : facts.sharedForWriting()               ? "can be written by other users"
              : (facts.mode & 0111) == 0               ? "is not executable"
                                                       : "";
    if (!problem.empty()) {
        ::close(fd);
        return refuse("the program " + real + " " + problem);
    }
    return fd;
}

bool startTrustedProgram(const std::vector<std::string>& argv, const char* currentDirectory,
                         ProcessId* id, std::string* why) {
    if (argv.empty() || argv[0].empty()) {
        setLastError(ERROR_INVALID_PARAMETER);
        if (why)
            *why = "no program was named";
        return false;
    }
    const int fd = openTrustedProgram(argv[0].c_str(), why);
    if (fd < 0) {
        setLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // The very object checked is what runs: the child executes it through its descriptor.
    const bool started =
        spawn("/proc/self/fd/" + std::to_string(fd), argv, currentDirectory, id, fd);
    if (!started && why)
        *why = "the program " + argv[0] + " cannot be started";
    ::close(fd);
    return started;
}

bool startProcess(const char* commandLine, const char* currentDirectory, ProcessId* id) {
    return startProgram(splitCommandLine(commandLine), currentDirectory, id);
}

bool startProgramWithArguments(const char* path, const char* arguments,
                               const char* currentDirectory, ProcessId* id, std::string* why) {
    if (path == nullptr || *path == '\0') {
        setLastError(ERROR_INVALID_PARAMETER);
        if (why)
            *why = "no program was named";
        return false;
    }
    // A plain stand-in for the program, so that the arguments split as they do behind one.
    std::vector<std::string> argv =
        splitCommandLine((std::string("p ") + (arguments != nullptr ? arguments : "")).c_str());
    argv[0] = path;
    const std::string native = toNativePath(path);
    if (native.find('/') == std::string::npos) {
        const bool started = startProgram(argv, currentDirectory, id);
        if (!started && why)
            *why = "the program " + native + " cannot be started";
        return started;
    }
    return startTrustedProgram(argv, currentDirectory, id, why);
}

bool openDocument(const char* path, ProcessId* id) {
    if (path == nullptr || *path == '\0') {
        setLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::vector<std::string> argv = documentOpener();
    argv.push_back(toNativePath(path));
    return startProgram(argv, nullptr, id);
}

void setDocumentOpener(const std::vector<std::string>& opener) {
    std::lock_guard<std::mutex> lock(openerMutex);
    openerStorage() = opener;
}

std::vector<std::string> documentOpener() {
    std::lock_guard<std::mutex> lock(openerMutex);
    return openerStorage();
}

bool waitForProcess(ProcessId id, uint32_t timeoutMilliseconds, int* exitCode) {
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        int status = 0;
        const pid_t done = ::waitpid(id, &status, WNOHANG);
        if (done == id) {
            if (exitCode != nullptr)
                *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            return true;
        }
        if (done < 0 && errno != EINTR) {
            setLastError(ERROR_INVALID_HANDLE);
            return false;
        }
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const int64_t elapsed =
            (now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (elapsed >= static_cast<int64_t>(timeoutMilliseconds))
            return false;
        struct timespec pause = {0, 2000000};
        nanosleep(&pause, nullptr);
    }
}

} // namespace os
