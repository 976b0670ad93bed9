#include "standins/quon/HeapReuse.h"

#include "platform/os/HeapPages.h"

#include <mutex>

namespace QUtils {

namespace {

// The ceilings the allocator's adaptive thresholds may reach by themselves on 64-bit systems:
// blocks up to 32 MB come from the heaps, and a heap keeps up to 64 MB free at its end.
constexpr int kMapThreshold = 32 << 20;
constexpr int kTrimThreshold = 64 << 20;

} // namespace

void keepFreedHeapForReuse() {
    static std::once_flag once;
    std::call_once(once, [] { os::setHeapThresholds(kMapThreshold, kTrimThreshold); });
}

} // namespace QUtils
