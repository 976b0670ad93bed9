// Teams borrowed and given back: a team comes back to the next borrower of its size with the
// same threads, borrowers at the same time get teams of their own, and a child of fork, which
// has none of the kept teams' threads, still runs its loops.
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/ParallelFor.h"
#include "common/TeamPool.h"

namespace {

// The OS threads of every slot of the team, from one round in which each takes a worker.
std::vector<std::thread::id> threadsOf(ThreadTeam& team) {
    std::mutex mutex;
    std::vector<std::thread::id> ids(team.size());
    team.onEachThread([&](unsigned slot) {
        std::lock_guard<std::mutex> lock(mutex);
        ids[slot] = std::this_thread::get_id();
    });
    return ids;
}

TEST(TeamPool, AGivenBackTeamIsLentAgainWithItsThreads) {
    std::vector<std::thread::id> first;
    ThreadTeam* lent = nullptr;
    {
        TeamLease lease(5);
        ASSERT_EQ(lease.team().size(), 5u);
        lent = &lease.team();
        first = threadsOf(lease.team());
    }
    TeamLease again(5);
    EXPECT_EQ(&again.team(), lent);
    EXPECT_EQ(threadsOf(again.team()), first) << "slot k is still the same thread";
    TeamLease other(3);
    EXPECT_EQ(other.team().size(), 3u);
    EXPECT_NE(&other.team(), lent);
}

// A job that borrows a team and, inside it, loops that borrow another of the same size: every
// time the job gets its own team and the loops theirs, so each thread meets its own memory.
TEST(TeamPool, AJobAndItsLoopsGetTheSameTeamsEachTime) {
    ThreadTeam* job = nullptr;
    ThreadTeam* loop = nullptr;
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(::testing::Message() << "round " << round);
        TeamLease outer(6);
        {
            TeamLease inner(6);
            ASSERT_NE(&inner.team(), &outer.team());
            if (round == 0)
                loop = &inner.team();
            EXPECT_EQ(&inner.team(), loop);
        }
        {
            TeamLease inner(6); // a second loop in the same job
            EXPECT_EQ(&inner.team(), loop);
        }
        if (round == 0)
            job = &outer.team();
        EXPECT_EQ(&outer.team(), job);
    }
}

TEST(TeamPool, BorrowersAtTheSameTimeGetTeamsOfTheirOwn) {
    constexpr int kBorrowers = 6;
    std::vector<std::thread> borrowers;
    std::mutex mutex;
    std::set<ThreadTeam*> teams;
    std::atomic<int> holding{0};
    std::atomic<bool> failed{false};
    for (int b = 0; b < kBorrowers; ++b)
        borrowers.emplace_back([&] {
            TeamLease lease(4);
            {
                std::lock_guard<std::mutex> lock(mutex);
                teams.insert(&lease.team());
            }
            // Every borrower holds its team until all hold one (bounded).
            holding.fetch_add(1);
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (holding.load() < kBorrowers && std::chrono::steady_clock::now() < deadline)
                std::this_thread::yield();
            std::atomic<size_t> sum{0};
            lease.team().run(1000, [&](size_t i) { sum.fetch_add(i); });
            if (sum.load() != 999u * 1000u / 2)
                failed = true;
        });
    for (std::thread& t : borrowers)
        t.join();
    EXPECT_EQ(holding.load(), kBorrowers) << "a borrower waited for another's team";
    EXPECT_EQ(teams.size(), size_t(kBorrowers));
    EXPECT_FALSE(failed.load());
}

// ThreadSanitizer refuses to start threads in the child of a process that has threads.
#if defined(__SANITIZE_THREAD__)
#define QK_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define QK_TSAN 1
#endif
#endif

TEST(TeamPool, AChildOfForkRunsItsLoops) {
#ifdef QK_TSAN
    GTEST_SKIP() << "ThreadSanitizer starts no threads after a fork of a threaded process";
#endif
    // Teams are kept now, with their threads.
    parallelFor(
        1000, 10, [] { return [](size_t, size_t) {}; }, 4);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        alarm(20); // a loop waiting for threads the child does not have ends it
        std::atomic<size_t> sum{0};
        parallelFor(
            1000, 10,
            [&] {
                return [&](size_t first, size_t last) {
                    for (size_t i = first; i < last; ++i)
                        sum.fetch_add(i);
                };
            },
            4);
        _exit(sum.load() == 999u * 1000u / 2 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child was ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
