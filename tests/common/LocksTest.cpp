#include "common/CriticalSection.h"
#include "common/MultiSlotLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Waits until flag is set or a generous deadline passes (only guards against a hung test).
bool eventually(const std::atomic<bool>& flag) {
    for (int i = 0; i < 5000 && !flag.load(); ++i)
        std::this_thread::sleep_for(1ms);
    return flag.load();
}

// Gives another thread time to get (wrongly) past a lock. Never a speed check.
void pause() {
    std::this_thread::sleep_for(30ms);
}

TEST(CriticalSection, SpinEnterIsReentrantAndExcludesOthers) {
    CriticalSection cs;
    cs.initSpin();
    cs.spinEnter();
    cs.spinEnter();
    cs.enter();
    std::atomic<bool> entered{false};
    std::thread other([&] {
        cs.spinEnter();
        entered = true;
        cs.leave();
    });
    pause();
    EXPECT_FALSE(entered.load());
    cs.leave();
    cs.leave();
    pause();
    EXPECT_FALSE(entered.load());
    cs.leave();
    EXPECT_TRUE(eventually(entered));
    other.join();
    cs.destroy();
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

TEST(MultiSlotLock, WriterReadsThroughItsOwnSlot) {
    MultiSlotLock lock;
    lock.setSlotCount(1);
    lock.lockShared(0); // the writer was itself reading
    lock.lockExclusive(0);
    lock.lockShared(0); // does not block
    lock.unlockShared(0);
    lock.unlockExclusive(0);
    // The slot's count was restored: one read still open, so another writer has to wait.
    std::atomic<bool> written{false};
    std::thread writer([&] {
        lock.lockExclusive(1); // out of range: a writer without a slot of its own
        written = true;
        lock.unlockExclusive(1);
    });
    pause();
    EXPECT_FALSE(written.load());
    lock.unlockShared(0);
    EXPECT_TRUE(eventually(written));
    writer.join();
}

TEST(MultiSlotLock, NestedExclusiveNeedsAsManyUnlocks) {
    MultiSlotLock lock;
    lock.setSlotCount(2);
    lock.lockExclusive(1);
    lock.lockExclusive(1);
    std::atomic<bool> read{false};
    std::thread reader([&] {
        lock.lockShared(0);
        read = true;
        lock.unlockShared(0);
    });
    pause();
    EXPECT_FALSE(read.load());
    lock.unlockExclusive(1);
    pause();
    EXPECT_FALSE(read.load());
    lock.unlockExclusive(1);
    EXPECT_TRUE(eventually(read));
    reader.join();
}

TEST(MultiSlotLock, ReaderDelaysWriter) {
    MultiSlotLock lock;
    lock.setSlotCount(3);
    lock.lockShared(2);
    std::atomic<bool> written{false};
    std::thread writer([&] {
        lock.lockExclusive(0);
        written = true;
        lock.unlockExclusive(0);
    });
    pause();
    EXPECT_FALSE(written.load());
    lock.unlockShared(2);
    EXPECT_TRUE(eventually(written));
    writer.join();
}

TEST(MultiSlotLock, WritersWithDifferentSlotsExcludeEachOther) {
    MultiSlotLock lock;
    lock.setSlotCount(2);
    lock.lockExclusive(0);
    std::atomic<bool> second{false};
    std::thread other([&] {
        lock.lockExclusive(1);
        second = true;
        lock.unlockExclusive(1);
    });
    pause();
    EXPECT_FALSE(second.load());
    lock.unlockExclusive(0);
    EXPECT_TRUE(eventually(second));
    other.join();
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

TEST(MultiSlotLock, OutOfRangeReaderExcludesWriters) {
    MultiSlotLock lock;
    lock.setSlotCount(2);
    lock.lockShared(5);
    lock.lockShared(0); // ordinary readers are not held up
    lock.unlockShared(0);
    std::atomic<bool> written{false};
    std::thread writer([&] {
        lock.lockExclusive(0);
        written = true;
        lock.unlockExclusive(0);
    });
    pause();
    EXPECT_FALSE(written.load());
    lock.unlockShared(5);
    EXPECT_TRUE(eventually(written));
    writer.join();
    lock.unlockExclusive(0); // not held: ignored
}

// Readers check that a writer's two-part update is never seen half done; writers check that no
// reader is inside while they write.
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
