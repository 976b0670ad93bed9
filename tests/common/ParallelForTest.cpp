// The one parallel-for: every index once, in chunks within bounds, each thread with its own
// worker and slot, failures carried to the caller, and a team that serves many rounds.
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/ParallelFor.h"
#include "common/ThreadTeam.h"

namespace {

struct Case {
    size_t count;
    size_t chunk;
    unsigned threads;
};

const Case kCases[] = {
    {0, 4, 4},                      // nothing to do
    {1, 1, 8},                      // more threads than indices
    {7, 100, 3},                    // one chunk larger than the count
    {1000, 7, 1},                   // the caller alone
    {1000, 7, 8},                   // a last chunk cut short
    {4096, 512, 5}, {100000, 1, 8}, // one index a chunk, much contention
};

TEST(ParallelFor, EveryIndexOnceInChunksWithinBounds) {
    for (const Case& c : kCases) {
        SCOPED_TRACE(::testing::Message()
                     << "count " << c.count << ", chunk " << c.chunk << ", threads " << c.threads);
        std::vector<std::atomic<int>> seen(c.count);
        std::atomic<bool> badChunk{false};
        parallelFor(
            c.count, c.chunk,
            [&] {
                return [&](size_t first, size_t last) {
                    // Chunks start on a multiple of the chunk size and end at its next one or
                    // at the count.
                    if (first % c.chunk != 0 || last <= first || last > c.count ||
                        (last != c.count && last - first != c.chunk))
                        badChunk = true;
                    for (size_t i = first; i < last && i < c.count; ++i)
                        seen[i].fetch_add(1);
                };
            },
            c.threads);
        EXPECT_FALSE(badChunk.load());
        for (size_t i = 0; i < c.count; ++i)
            ASSERT_EQ(seen[i].load(), 1) << "index " << i;
    }
}

// Each thread of a round makes one worker with a slot of its own, below the team's size, and
// the caller's is 0; every worker is gone when the round returns.
TEST(ParallelFor, OneWorkerAThreadWithItsOwnSlot) {
    ThreadTeam team(6);
    ASSERT_EQ(team.size(), 6u);
    std::mutex mutex;
    std::multiset<unsigned> slots;
    std::set<std::thread::id> threads;
    std::atomic<int> alive{0};
    unsigned callerSlot = 99;
    const std::thread::id caller = std::this_thread::get_id();
    struct Worker {
        std::atomic<int>* alive;
        Worker(std::atomic<int>* a) : alive(a) { alive->fetch_add(1); }
        Worker(const Worker&) = delete;
        ~Worker() { alive->fetch_sub(1); }
        void operator()(size_t, size_t) {}
    };
    team.parallelFor(20000, 3, [&](unsigned slot) {
        std::lock_guard<std::mutex> lock(mutex);
        slots.insert(slot);
        threads.insert(std::this_thread::get_id());
        if (std::this_thread::get_id() == caller)
            callerSlot = slot;
        return Worker(&alive);
    });
    EXPECT_EQ(alive.load(), 0);
    EXPECT_EQ(callerSlot, 0u);
    EXPECT_EQ(slots.size(), threads.size()); // one worker a thread
    EXPECT_EQ(std::set<unsigned>(slots.begin(), slots.end()).size(), slots.size());
    for (unsigned s : slots)
        EXPECT_LT(s, team.size());
}

// Work that belongs to a thread: every slot once, each on the thread that has that slot in
// the team's loops (what one thread allocated in a loop, it frees in onEachThread).
TEST(ParallelFor, OnEachThreadCallsEverySlotOnceOnItsOwnThread) {
    ThreadTeam team(5);
    ASSERT_EQ(team.size(), 5u);
    std::mutex mutex;
    std::vector<std::thread::id> loopThread(team.size());
    team.parallelFor(team.size() * 1000, 1, [&](unsigned slot) {
        std::lock_guard<std::mutex> lock(mutex);
        loopThread[slot] = std::this_thread::get_id();
        return [](size_t, size_t) {};
    });
    for (int round = 0; round < 3; ++round) {
        std::vector<int> calls(team.size(), 0);
        std::vector<std::thread::id> eachThread(team.size());
        team.onEachThread([&](unsigned slot) {
            std::lock_guard<std::mutex> lock(mutex);
            ASSERT_LT(slot, team.size());
            ++calls[slot];
            eachThread[slot] = std::this_thread::get_id();
        });
        EXPECT_EQ(calls, std::vector<int>(team.size(), 1)) << "round " << round;
        EXPECT_EQ(eachThread, loopThread) << "round " << round;
    }
    EXPECT_THROW(team.onEachThread([](unsigned slot) {
        if (slot == 3)
            throw std::runtime_error("slot failed");
    }),
                 std::runtime_error);
}

// A throwing worker stops the round: the caller gets the first exception, the other threads
// take no more chunks, and the team runs its next round in full. Every other thread waits at
// its first chunk until the failing one has thrown, so the failing slot always gets a chunk.
TEST(ParallelFor, FailureReachesTheCallerAndStopsTheRound) {
    ThreadTeam team(4);
    ASSERT_EQ(team.size(), 4u);
    const size_t count = 1000000;
    for (unsigned failing : {0u, 2u}) {
        SCOPED_TRACE(::testing::Message() << "slot " << failing << " throws");
        std::atomic<bool> thrown{false};
        std::atomic<size_t> done{0};
        std::atomic<bool> timedOut{false};
        try {
            team.parallelFor(count, 1, [&](unsigned slot) {
                return [&, slot, waited = false](size_t, size_t) mutable {
                    if (slot == failing) {
                        thrown = true;
                        throw std::runtime_error("chunk failed");
                    }
                    const auto deadline =
                        std::chrono::steady_clock::now() + std::chrono::seconds(20);
                    while (!waited && !thrown && std::chrono::steady_clock::now() < deadline)
                        std::this_thread::yield();
                    if (!thrown)
                        timedOut = true;
                    waited = true;
                    done.fetch_add(1);
                };
            });
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "chunk failed");
        }
        EXPECT_FALSE(timedOut.load()) << "the failing slot never took a chunk";
        EXPECT_LT(done.load(), count);
        std::atomic<size_t> after{0};
        team.run(5000, [&](size_t) { after.fetch_add(1); });
        EXPECT_EQ(after.load(), 5000u);
    }
}

// A team kept for many short rounds: each round sees every index once, and the sums of the
// rounds are the one-thread sums.
TEST(ParallelFor, ATeamServesManyRounds) {
    ThreadTeam team(8);
    for (size_t round = 0; round < 2000; ++round) {
        const size_t count = 1 + round % 37;
        std::atomic<uint64_t> sum{0};
        team.run(count, [&](size_t i) { sum.fetch_add(i * i + round); });
        uint64_t expected = 0;
        for (size_t i = 0; i < count; ++i)
            expected += i * i + round;
        ASSERT_EQ(sum.load(), expected) << "round " << round;
    }
}

TEST(ParallelFor, ThreadsWorthStarting) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    EXPECT_EQ(parallelThreadsFor(0, 512), 1u);
    EXPECT_EQ(parallelThreadsFor(512 * 7, 512), 1u); // fewer than four chunks a thread
    EXPECT_EQ(parallelThreadsFor(512 * 8, 512), std::min(cores, 2u));
    EXPECT_EQ(parallelThreadsFor(size_t(1) << 30, 512), cores);
}

} // namespace
