// A program of the build meets a full disk or a file it may not create: loaded with LD_PRELOAD
// into the program under test, this library answers some system calls with an error, as the
// environment asks. It changes nothing else.
//
//   QK_FULL_UNDER=<folder>   writes into files below the folder fail with ENOSPC once
//   QK_FULL_AFTER=<bytes>    that many bytes were written into them (0 when not given);
//   QK_DENY_CREATE=<text>    creating a file whose path holds the text fails with EACCES;
//   QK_DIE_AFTER_SIGNAL=<name> a program of that base name is killed (SIGKILL) right after it
//                            signals its first named event, as a process that dies on its way.
//   QK_TRACE_PROGRAM=<name>  a program of that base name starts again, at once, as the last
//   QK_TRACE_COMMAND=<words> words of this tab-separated command (a tracer and its options):
//                            the process that started it sees the tracer end as the program
//                            ends. Both variables are cleared first.
//
// It can also make a device slow, to show what the user sees of a long copy:
//   QK_SLOW_UNDER=<folder>   each write into a file below the folder first waits
//   QK_SLOW_WRITE_MS=<ms>    that long;
//   QK_SLOW_SYNC_MS=<ms>     each fsync, fdatasync and syncfs first waits that long.
#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <semaphore.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

long long written = 0;

// Whether the open file lies below the folder (an unnamed file counts by its folder).
bool below(int fd, const char* folder) {
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return false;
    path[n] = '\0';
    const size_t length = std::strlen(folder);
    return std::strncmp(path, folder, length) == 0 && (path[length] == '/' || path[length] == 0);
}

bool denied(const char* path, int flags) {
    const char* text = std::getenv("QK_DENY_CREATE");
    return text != nullptr && *text != '\0' && path != nullptr && (flags & O_CREAT) != 0 &&
           std::strstr(path, text) != nullptr;
}

template <typename Function> Function next(const char* name) {
    return reinterpret_cast<Function>(::dlsym(RTLD_NEXT, name));
}

// Waits the milliseconds the variable names (none when it is not set).
void slowDown(const char* variable) {
    const char* text = std::getenv(variable);
    const long ms = text != nullptr ? std::atol(text) : 0;
    if (ms <= 0)
        return;
    timespec wait{ms / 1000, (ms % 1000) * 1000000L};
    while (::nanosleep(&wait, &wait) != 0 && errno == EINTR) {
    }
}

} // namespace

extern "C" int fsync(int fd) {
    static auto real = next<int (*)(int)>("fsync");
    slowDown("QK_SLOW_SYNC_MS");
    return real(fd);
}
extern "C" int fdatasync(int fd) {
    static auto real = next<int (*)(int)>("fdatasync");
    slowDown("QK_SLOW_SYNC_MS");
    return real(fd);
}
extern "C" int syncfs(int fd) {
    static auto real = next<int (*)(int)>("syncfs");
    slowDown("QK_SLOW_SYNC_MS");
    return real(fd);
}

extern "C" ssize_t write(int fd, const void* data, size_t count) {
    static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    const char* slow = std::getenv("QK_SLOW_UNDER");
    if (slow != nullptr && *slow != '\0' && count > 0 && below(fd, slow))
        slowDown("QK_SLOW_WRITE_MS");
    const char* folder = std::getenv("QK_FULL_UNDER");
    if (folder != nullptr && *folder != '\0' && count > 0 && below(fd, folder)) {
        const char* after = std::getenv("QK_FULL_AFTER");
        const long long budget = after != nullptr ? std::atoll(after) : 0;
        if (written + static_cast<long long>(count) > budget) {
            errno = ENOSPC;
            return -1;
        }
        written += static_cast<long long>(count);
    }
    return real(fd, data, count);
}

// Both names of each call: a program built with 64-bit file offsets calls the second.
#define QK_SHIM_OPEN(NAME)                                                                         \
    extern "C" int NAME(const char* path, int flags, ...) {                                        \
        static auto real = next<int (*)(const char*, int, ...)>(#NAME);                            \
        va_list args;                                                                              \
        va_start(args, flags);                                                                     \
        const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(args, mode_t) : 0;       \
        va_end(args);                                                                              \
        if (denied(path, flags)) {                                                                 \
            errno = EACCES;                                                                        \
            return -1;                                                                             \
        }                                                                                          \
        return real(path, flags, mode);                                                            \
    }
#define QK_SHIM_OPENAT(NAME)                                                                       \
    extern "C" int NAME(int dirfd, const char* path, int flags, ...) {                             \
        static auto real = next<int (*)(int, const char*, int, ...)>(#NAME);                       \
        va_list args;                                                                              \
        va_start(args, flags);                                                                     \
        const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(args, mode_t) : 0;       \
        va_end(args);                                                                              \
        if (denied(path, flags)) {                                                                 \
            errno = EACCES;                                                                        \
            return -1;                                                                             \
        }                                                                                          \
        return real(dirfd, path, flags, mode);                                                     \
    }

QK_SHIM_OPEN(open)
QK_SHIM_OPEN(open64)
QK_SHIM_OPENAT(openat)
QK_SHIM_OPENAT(openat64)

extern "C" int sem_post(sem_t* semaphore) {
    static auto real = next<int (*)(sem_t*)>("sem_post");
    const int result = real(semaphore);
    const char* name = std::getenv("QK_DIE_AFTER_SIGNAL");
    if (name != nullptr && *name != '\0') {
        char self[4096];
        const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
        if (n > 0) {
            self[n] = '\0';
            const char* base = std::strrchr(self, '/');
            if (std::strcmp(base != nullptr ? base + 1 : self, name) == 0)
                ::raise(SIGKILL);
        }
    }
    return result;
}

namespace {

// The program's own base name (empty when it cannot be read).
std::string selfName() {
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        return {};
    self[n] = '\0';
    const char* base = std::strrchr(self, '/');
    return base != nullptr ? base + 1 : self;
}

__attribute__((constructor)) void traceAgain() {
    const char* name = std::getenv("QK_TRACE_PROGRAM");
    const char* command = std::getenv("QK_TRACE_COMMAND");
    if (name == nullptr || command == nullptr || *name == '\0' || selfName() != name)
        return;
    std::vector<std::string> words;
    for (const char* at = command;; ++at) {
        const char* end = std::strchr(at, '\t');
        words.emplace_back(at, end != nullptr ? end : at + std::strlen(at));
        if (end == nullptr)
            break;
        at = end;
    }
    // The program's own words, as it was started.
    FILE* in = std::fopen("/proc/self/cmdline", "rb");
    if (in == nullptr)
        return;
    std::string all;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, in)) > 0;)
        all.append(chunk, n);
    std::fclose(in);
    for (size_t at = 0; at < all.size();) {
        const size_t end = all.find('\0', at);
        words.push_back(all.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? all.size() : end + 1;
    }
    ::unsetenv("QK_TRACE_PROGRAM");
    ::unsetenv("QK_TRACE_COMMAND");
    std::vector<char*> argv;
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    std::fprintf(stderr, "fault shim: cannot start %s\n", argv[0]);
    ::_exit(127);
}

} // namespace
