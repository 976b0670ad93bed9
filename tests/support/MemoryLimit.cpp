/*
 * Supports tests that run out of memory on purpose. It detects sanitizer builds, reads the
 * process's current address-space size from /proc, runs a body in a forked child under an
 * RLIMIT_AS cap, and writes sparse files whose loading needs far more memory than their disk size.
 */
#include "MemoryLimit.h"

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) ||                         \
    __has_feature(memory_sanitizer)
// Clang reports sanitizers through __has_feature, while GCC defines the __SANITIZE_* macros
// checked below.
#define QK_TEST_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QK_TEST_SANITIZED 1
#endif

namespace qktest {

bool memoryLimitsWork() {
#ifdef QK_TEST_SANITIZED
    return false;
#else
    return true;
#endif
}

size_t addressSpaceInUse() {
    // The first field of statm is the total size in pages; if the file cannot be read, 0 is
    // returned and the limit becomes the headroom alone.
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    if (!f)
        return 0;
    unsigned long pages = 0;
    const int read = std::fscanf(f, "%lu", &pages);
    std::fclose(f);
    return read == 1 ? pages * static_cast<size_t>(sysconf(_SC_PAGESIZE)) : 0;
}

void exitUnderMemoryLimit(size_t headroomBytes, const std::function<int()>& body,
                          unsigned seconds) {
    alarm(seconds); // a body that hangs ends by the signal, and the test fails
    // Large blocks from fresh mappings, not from heap memory freed before: the limit then
    // bounds them.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    // For example, 200 MB in use and 64 MB of headroom give a 264 MB cap.
    const size_t limitBytes = addressSpaceInUse() + headroomBytes;
    rlimit limit{limitBytes, limitBytes};
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        _exit(99);
    // 98 is the exit code when the body throws a std::exception; other exceptions are not caught
    // here.
    int code = 98;
    try {
        code = body();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the body threw: %s\n", e.what());
    }
    // Output is flushed by hand because _exit skips stdio flushing and destructors.
    std::fflush(nullptr);
    _exit(code);
}

void writeSparseMapFile(const std::string& path, unsigned records) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0)
        throw std::runtime_error("cannot create " + path);
    // The header is three little-endian words followed by 76 zero bytes.
    unsigned char header[12 + 76] = {};
    const uint32_t words[3] = {0xB0000, records, 76};
    for (int w = 0; w < 3; ++w)
        for (int k = 0; k < 4; ++k)
            header[4 * w + k] = static_cast<unsigned char>(words[w] >> (8 * k));
    const bool ok = write(fd, header, sizeof header) == static_cast<ssize_t>(sizeof header) &&
                    ftruncate(fd, static_cast<off_t>(sizeof header) + off_t{84} * records) == 0;
    // The descriptor is closed before any throw, so a failure does not leak it.
    close(fd);
    if (!ok)
        throw std::runtime_error("cannot write " + path);
}

} // namespace qktest
