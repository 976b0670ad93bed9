#include "common/CriticalSection.h"
#include "common/MultiSlotLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

// Both locks wait by yielding (os::sleep(0)) between tries, and a spin-entered section blocks
// in the system's mutex after its tries. The test's own sched_yield counts the yields of the
// thread under watch, so that a check that something did not happen can first see the other
// thread refused at the point where it would have happened. It runs inside the sanitizers'
// runtimes too, so it touches nothing they watch.
namespace {
thread_local std::atomic<long>* tlYields = nullptr;
} // namespace

#if defined(__clang__)
#define QK_UNINSTRUMENTED __attribute__((disable_sanitizer_instrumentation))
#else
#define QK_UNINSTRUMENTED __attribute__((no_sanitize("address", "thread", "undefined")))
#endif

extern "C" QK_UNINSTRUMENTED int sched_yield() noexcept {
    if (std::atomic<long>* yields = tlYields)
        yields->fetch_add(1, std::memory_order_relaxed);
    return static_cast<int>(::syscall(SYS_sched_yield));
}

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const auto kBound = 10s; // only guards against a hung test; never a speed check

// Whether the thread sleeps in the kernel now ('S' in its stat line), as one blocked in a mutex.
bool sleepsInKernel(long tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::stringstream line;
    line << in.rdbuf();
    const std::string text = line.str();
    const size_t close = text.rfind(')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S';
}

// Another thread that makes one call which must wait, then gives back what it took.
class Waiter {
public:
    Waiter(std::function<void()> call, std::function<void()> done)
        : call_(std::move(call)), done_(std::move(done)), thread_([this] { run(); }) {}

    // Waits until the other thread shows that it is held up in its call as things stand now:
    // it yields twice (so a try made after this moment failed) or sleeps in the kernel (blocked
    // on a mutex still taken, as releasing it would have woken the thread). True when it is held
    // up, false when it got through.
    bool heldUp() {
        const long mark = yields_.load();
        const auto end = Clock::now() + kBound;
        while (Clock::now() < end) {
            if (through_.load())
                return false;
            if (started_.load() && (yields_.load() >= mark + 2 || sleepsInKernel(tid_.load())))
                return !through_.load();
            std::this_thread::sleep_for(100us);
        }
        ADD_FAILURE() << "the other thread neither waited nor got through within 10 s";
        return false;
    }

    // Waits until the other thread got through its call and ended; false when it did not
    // within the bound (the thread is then left running, and so is what it uses).
    bool getsThrough() {
        const auto end = Clock::now() + kBound;
        while (!through_.load() && Clock::now() < end)
            std::this_thread::sleep_for(100us);
        if (!through_.load()) {
            thread_.detach();
            return false;
        }
        thread_.join();
        return true;
    }

    ~Waiter() {
        if (thread_.joinable())
            thread_.detach();
    }

private:
    void run() {
        tid_ = static_cast<long>(::syscall(SYS_gettid));
        tlYields = &yields_;
        started_ = true;
        call_();
        through_ = true;
        done_();
        tlYields = nullptr;
    }

    std::function<void()> call_;
    std::function<void()> done_;
    std::atomic<long> yields_{0};
    std::atomic<long> tid_{0};
    std::atomic<bool> started_{false};
    std::atomic<bool> through_{false};
    std::thread thread_;
};

// The two locks under test; a case uses one of them.
struct Locks {
    Locks() { section.initSpin(); }
    ~Locks() { section.destroy(); }
    CriticalSection section;
    MultiSlotLock lock;
};
using Step = std::function<void(Locks&)>;

// This thread takes the lock (`hold`); another makes a call that must wait (`wait`, given back
// by `done` once through). Each of `releases` but the last leaves the other waiting; the last
// lets it through. `after` runs once the other thread has ended.
struct WaitCase {
    const char* name;
    int slots; // the MultiSlotLock's slot count (0: not used)
    Step hold;
    Step wait;
    Step done;
    std::vector<Step> releases;
    Step after;
};

TEST(Locks, TakenLocksHoldTheOtherThreadUntilTheirLastRelease) {
    const WaitCase cases[] = {
        {"a section spin-entered twice and entered once needs three leaves",
         0,
         [](Locks& l) {
             l.section.spinEnter();
             l.section.spinEnter();
             l.section.enter();
         },
         [](Locks& l) { l.section.spinEnter(); },
         [](Locks& l) { l.section.leave(); },
         {[](Locks& l) { l.section.leave(); }, [](Locks& l) { l.section.leave(); },
          [](Locks& l) { l.section.leave(); }},
         nullptr},
        // The writer was itself reading; its reads through its own slot pass during the write,
        // and the slot's count comes back after it: one read still open, so a writer without a
        // slot of its own (out of range) waits for it.
        {"a writer's open read through its own slot outlasts its write",
         1,
         [](Locks& l) {
             l.lock.lockShared(0);
             l.lock.lockExclusive(0);
             l.lock.lockShared(0); // does not block
             l.lock.unlockShared(0);
             l.lock.unlockExclusive(0);
         },
         [](Locks& l) { l.lock.lockExclusive(1); },
         [](Locks& l) { l.lock.unlockExclusive(1); },
         {[](Locks& l) { l.lock.unlockShared(0); }},
         nullptr},
        {"a nested write needs as many unlocks before a read",
         2,
         [](Locks& l) {
             l.lock.lockExclusive(1);
             l.lock.lockExclusive(1);
         },
         [](Locks& l) { l.lock.lockShared(0); },
         [](Locks& l) { l.lock.unlockShared(0); },
         {[](Locks& l) { l.lock.unlockExclusive(1); }, [](Locks& l) { l.lock.unlockExclusive(1); }},
         nullptr},
        {"a reader delays a writer",
         3,
         [](Locks& l) { l.lock.lockShared(2); },
         [](Locks& l) { l.lock.lockExclusive(0); },
         [](Locks& l) { l.lock.unlockExclusive(0); },
         {[](Locks& l) { l.lock.unlockShared(2); }},
         nullptr},
        {"writers with different slots exclude each other",
         2,
         [](Locks& l) { l.lock.lockExclusive(0); },
         [](Locks& l) { l.lock.lockExclusive(1); },
         [](Locks& l) { l.lock.unlockExclusive(1); },
         {[](Locks& l) { l.lock.unlockExclusive(0); }},
         nullptr},
        // A reader without a slot of its own excludes writers, not ordinary readers.
        {"an out-of-range reader excludes writers",
         2,
         [](Locks& l) {
             l.lock.lockShared(5);
             l.lock.lockShared(0); // ordinary readers are not held up
             l.lock.unlockShared(0);
         },
         [](Locks& l) { l.lock.lockExclusive(0); },
         [](Locks& l) { l.lock.unlockExclusive(0); },
         {[](Locks& l) { l.lock.unlockShared(5); }},
         [](Locks& l) { l.lock.unlockExclusive(0); }}, // not held: ignored
    };
    for (const WaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Both are left to a thread that does not end (a failed case), not destroyed under it.
        auto locks = std::make_unique<Locks>();
        Locks& l = *locks;
        if (c.slots > 0)
            l.lock.setSlotCount(c.slots);
        c.hold(l);
        auto waiter = std::make_unique<Waiter>([&c, &l] { c.wait(l); }, [&c, &l] { c.done(l); });
        Waiter& other = *waiter;
        for (size_t i = 0; i + 1 < c.releases.size(); ++i) {
            EXPECT_TRUE(other.heldUp()) << "before release " << i + 1;
            c.releases[i](l);
        }
        EXPECT_TRUE(other.heldUp()) << "before the last release";
        c.releases.back()(l);
        if (!other.getsThrough()) {
            ADD_FAILURE() << "the other thread did not get through within 10 s of the last release";
            (void)waiter.release();
            (void)locks.release();
            continue;
        }
        if (c.after)
            c.after(l);
    }
}

TEST(CriticalSection, CountsStayExactUnderContention) {
    CriticalSection cs;
    cs.initSpin();
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                cs.spinEnter();
                ++counter;
                cs.leave();
            }
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 80000);
}

TEST(MultiSlotLock, SlotCountIsAtLeastOne) {
    MultiSlotLock lock;
    EXPECT_EQ(lock.slotCount(), 0);
    lock.setSlotCount(0);
    EXPECT_EQ(lock.slotCount(), 1);
    lock.setSlotCount(-4);
    EXPECT_EQ(lock.slotCount(), 1);
    lock.setSlotCount(8);
    EXPECT_EQ(lock.slotCount(), 8);
    lock.lockShared(7);
    lock.unlockShared(7);
}

TEST(MultiSlotLock, WritersSharingOneSlotExcludeEachOther) {
    // Every add of the system's map takes slot 0, from whichever thread adds; readers of the
    // other slots keep reading meanwhile.
    MultiSlotLock lock;
    lock.setSlotCount(4);
    long long counter = 0;
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop) {
            lock.lockShared(3);
            lock.unlockShared(3);
        }
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < 6; ++t)
        writers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i) {
                lock.lockExclusive(0);
                ++counter;
                lock.unlockExclusive(0);
            }
        });
    for (auto& w : writers)
        w.join();
    stop = true;
    reader.join();
    EXPECT_EQ(counter, 6 * 2000);
}

TEST(MultiSlotLock, ReadersAndWritersStress) {
    constexpr int kReaders = 3;
    constexpr int kWriters = 2;
    constexpr int kSlots = kReaders + kWriters;
    MultiSlotLock lock;
    lock.setSlotCount(kSlots);
    long a = 0;
    long b = 0;
    std::atomic<int> inside{0};
    std::atomic<int> torn{0};
    std::atomic<int> overlapped{0};
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};

    std::vector<std::thread> threads;
    for (int r = 0; r < kReaders; ++r) {
        threads.emplace_back([&, slot = r] {
            while (!stop.load()) {
                lock.lockShared(slot);
                inside.fetch_add(1);
                if (a != b)
                    torn.fetch_add(1);
                inside.fetch_sub(1);
                lock.unlockShared(slot);
                reads.fetch_add(1);
            }
        });
    }
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, slot = kReaders + w] {
            for (int i = 0; i < 400; ++i) {
                lock.lockExclusive(slot);
                if (inside.load() != 0)
                    overlapped.fetch_add(1);
                ++a;
                if (i % 3 == 0) {
                    lock.lockExclusive(slot); // nested
                    lock.lockShared(slot);    // own reads pass
                    lock.unlockShared(slot);
                    lock.unlockExclusive(slot);
                }
                ++b;
                lock.unlockExclusive(slot);
            }
        });
    }
    for (auto& t : writers)
        t.join();
    stop = true;
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(overlapped.load(), 0);
    EXPECT_EQ(a, 800);
    EXPECT_EQ(b, 800);
    EXPECT_GT(reads.load(), 0);
}

} // namespace
