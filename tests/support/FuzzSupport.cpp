#include "FuzzSupport.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#ifdef __linux__
#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#endif

namespace qkfuzz {

namespace {

std::string makeRunFolder() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qkfuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        std::abort();
    }
    return pattern;
}

void removeRunFolder() {
    std::error_code ec;
    std::filesystem::remove_all(runFolder(), ec);
}

} // namespace

const std::string& runFolder() {
    // Never destroyed: the exit handler that removes the folder runs after the destructors of
    // function-local statics made before it was registered.
    static const std::string* const folder = [] {
        auto* made = new std::string(makeRunFolder());
        std::atexit(removeRunFolder);
        return made;
    }();
    return *folder;
}

std::string file(const std::string& name) {
    return runFolder() + "/" + name;
}

void writeFile(const std::string& path, const uint8_t* data, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    check(static_cast<bool>(out));
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void check(bool ok) {
    if (!ok)
        std::abort();
}

#ifdef __linux__

namespace {

// Every way of changing the file system that the kernel's sandbox can deny, from its first
// version on, and moving files between folders (its second).
constexpr uint64_t kChanges =
    LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
    LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
    LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
    LANDLOCK_ACCESS_FS_MAKE_SYM | LANDLOCK_ACCESS_FS_REFER;

bool allow(int ruleset, const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_PATH | O_CLOEXEC);
    if (fd < 0)
        return false;
    landlock_path_beneath_attr rule{};
    rule.allowed_access = kChanges;
    rule.parent_fd = fd;
    const long added =
        ::syscall(SYS_landlock_add_rule, ruleset, LANDLOCK_RULE_PATH_BENEATH, &rule, 0);
    ::close(fd);
    return added == 0;
}

// A confined process cannot remove its run folder itself (that is a change of the folder
// above it): a watcher forked before the confinement removes it once the process has ended,
// however it ended, when the pipe between them closes. The watcher only reads and then runs
// rm, as a process forked from one with threads may.
void removeFolderAfterExit() {
    int ends[2];
    if (::pipe(ends) != 0)
        return;
    const std::string& folder = runFolder();
    const pid_t watcher = ::fork();
    if (watcher == 0) {
        ::close(ends[1]);
        const int null = ::open("/dev/null", O_RDWR);
        for (int fd = 0; fd < 3; ++fd)
            ::dup2(null, fd);
        char byte;
        ssize_t got;
        do {
            got = ::read(ends[0], &byte, 1);
        } while (got > 0 || (got < 0 && errno == EINTR));
        ::execl("/bin/rm", "rm", "-rf", folder.c_str(), static_cast<char*>(nullptr));
        ::_exit(1);
    }
    ::close(ends[0]);
    if (watcher < 0)
        ::close(ends[1]);
    else
        ::fcntl(ends[1], F_SETFD, FD_CLOEXEC);
}

bool confine() {
    const long abi =
        ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    if (abi < 2)
        return false;
    landlock_ruleset_attr attributes{};
    attributes.handled_access_fs = kChanges;
    const int ruleset =
        static_cast<int>(::syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0));
    if (ruleset < 0)
        return false;
    removeFolderAfterExit();
    std::error_code ec;
    const std::string work = std::filesystem::current_path(ec).parent_path().string();
    const bool ok = allow(ruleset, runFolder()) && !ec && allow(ruleset, work) &&
                    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
                    ::syscall(SYS_landlock_restrict_self, ruleset, 0) == 0;
    ::close(ruleset);
    return ok;
}

} // namespace

bool confineWrites() {
    static const bool confined = confine();
    return confined;
}

#else

bool confineWrites() {
    return false;
}

#endif

} // namespace qkfuzz
