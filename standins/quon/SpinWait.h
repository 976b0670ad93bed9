#pragma once
// How a ray-server thread waits for another thread's progress (a node or group another thread
// expands, a part of a hierarchy another thread builds) in a loop that checks for it and for
// work it could do meanwhile. Each round pauses the core for a few microseconds rather than
// asking the system to run something else: such waits last a few milliseconds at most, and a
// system call a round (which a virtual machine may turn into a trip through its host) costs
// the threads still working more than the wait saves. Every kYieldEvery rounds it yields the
// processor all the same, so that a thread waited for that shares a core with the waiter (more
// threads than cores) still runs.
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace QUtils {

class SpinWait {
public:
    static constexpr int kPauses = 256;
    static constexpr int kYieldEvery = 16;

    void once() {
        if (++rounds_ % kYieldEvery == 0) {
            std::this_thread::yield();
            return;
        }
        for (int i = 0; i < kPauses; ++i)
            pause();
    }

private:
    static void pause() {
#if defined(__x86_64__) || defined(__i386__)
        _mm_pause();
#elif defined(__aarch64__)
        asm volatile("yield");
#endif
    }

    unsigned rounds_ = 0;
};

} // namespace QUtils
