/*
 * Hands out buffers rounded up to whole 2 MB pages, mapped anonymously from the system. Each
 * buffer starts on a 2 MB boundary: one page more than needed is mapped, and the slack before and
 * after the boundary is unmapped. freeLarge unmaps by the same rounding, so it must be given the
 * byte count that was asked of allocateLarge.
 */
#include "platform/os/LargeMemory.h"

#include <sys/mman.h>

#include <cstdint>

namespace os {

namespace {

const size_t kLargePage = size_t{2} << 20;

} // namespace

size_t largePageSize() {
    return kLargePage;
}

size_t largeAllocationSize(size_t bytes) {
    return (bytes + kLargePage - 1) / kLargePage * kLargePage;
}

void* allocateLarge(size_t bytes) {
    // The cap keeps the rounding and the extra page from wrapping around: the rounded size plus
    // one more large page must still fit in size_t.
    if (bytes == 0 || bytes > SIZE_MAX - 2 * kLargePage)
        return nullptr;
    const size_t size = largeAllocationSize(bytes);
    // One page more than asked, so an aligned start lies inside; the rest goes back.
    const size_t mapped = size + kLargePage;
    void* memory =
        mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<uintptr_t>(memory);
    // For example, with 3 MB asked, size is 4 MB and mapped is 6 MB. A mapping that starts 1 MB
    // past a boundary gives a head of 1 MB and a tail of 6 - 1 - 4 = 1 MB.
    const uintptr_t aligned = (start + kLargePage - 1) / kLargePage * kLargePage;
    const size_t head = aligned - start;
    if (head > 0)
        munmap(memory, head);
    const size_t tail = mapped - head - size;
    if (tail > 0)
        munmap(reinterpret_cast<void*>(aligned + size), tail);
    void* buffer = reinterpret_cast<void*>(aligned);
#ifdef MADV_HUGEPAGE
    madvise(buffer, size, MADV_HUGEPAGE); // advice only: ordinary pages work as well
#endif
    return buffer;
}

void freeLarge(void* buffer, size_t bytes) {
    if (buffer)
        munmap(buffer, largeAllocationSize(bytes));
}

} // namespace os
