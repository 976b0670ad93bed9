#pragma once
// The C library's heap where it is glibc's: how much of what is freed it keeps for reuse, and
// handing its free pages back to the system. With another C library these do nothing. Inline
// with internal linkage, so that a shared library calling them exports nothing more.
#include <cstdlib> // defines __GLIBC__ where the C library is glibc's

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace os {

// Blocks up to `mapBytes` come from the heaps rather than from mappings of their own, and a
// heap keeps up to `trimBytes` free at its end.
static inline void setHeapThresholds(int mapBytes, int trimBytes) {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, mapBytes);
    mallopt(M_TRIM_THRESHOLD, trimBytes);
#else
    (void)mapBytes;
    (void)trimBytes;
#endif
}

// Gives the free pages of every heap back to the system.
static inline void giveBackFreeHeapPages() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

} // namespace os
