#pragma once
// The one way work runs on threads: a team of threads and its parallel-for. A team is kept for
// the length of a job of many short parallel rounds (a tree build splits its longest lists with
// all threads dozens of times, a render shoots every frame's rows), since starting threads for
// every round would cost more than the round; common/ParallelFor.h borrows one for one loop.
//
// A round hands out the indices [0, count) in chunks from a shared counter, so uneven chunks
// balance themselves. Which thread takes which chunk varies from run to run: work whose index
// does not depend on another's gives the same results on any number of threads.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

class ThreadTeam {
public:
    // `threads` in all, the caller of a round among them: threads - 1 helpers (none for 0 or 1;
    // fewer when the system refuses more).
    explicit ThreadTeam(unsigned threads);
    ~ThreadTeam();
    ThreadTeam(const ThreadTeam&) = delete;
    ThreadTeam& operator=(const ThreadTeam&) = delete;

    unsigned size() const { return static_cast<unsigned>(helpers_.size()) + 1; }

    // The parallel-for: every thread of the team makes its own worker (its own scratch memory),
    // makeWorker(slot) or makeWorker(), and calls worker(first, last) for each chunk of at most
    // `chunk` indices it takes. The slot, in [0, size()), is the thread's own for the round (the
    // caller's is 0). Returns when every worker is done and destroyed; the first exception a
    // worker throws is thrown here, once the others have stopped at their next chunk.
    template <class MakeWorker>
    void parallelFor(size_t count, size_t chunk, const MakeWorker& makeWorker) {
        runErased(count, chunk, &roundOf<MakeWorker>, &makeWorker);
    }

    // job(i) for every i in [0, count), the indices handed out one at a time.
    template <class Job> void run(size_t count, const Job& job) {
        parallelFor(count, 1, [&job] {
            return [&job](size_t first, size_t last) {
                for (size_t i = first; i < last; ++i)
                    job(i);
            };
        });
    }

    // job(slot) once on every thread of the team, each with its own slot (the caller's 0), for
    // work that belongs to a thread rather than to an index: memory that a thread took from the
    // allocator goes back fastest from that same thread. Returns when every call is done; the
    // first exception is thrown here.
    template <class Job> void onEachThread(const Job& job) {
        runErased(size(), 1, &eachOf<Job>, &job);
    }

private:
    template <class Job> static void eachOf(const void* context, unsigned slot, ThreadTeam&) {
        (*static_cast<const Job*>(context))(slot);
    }
    // One thread's part of a round: its worker, fed chunks until none is left.
    using Round = void (*)(const void* context, unsigned slot, ThreadTeam& team);
    template <class MakeWorker>
    static void roundOf(const void* context, unsigned slot, ThreadTeam& team) {
        const MakeWorker& make = *static_cast<const MakeWorker*>(context);
        auto worker = [&] {
            if constexpr (std::is_invocable_v<const MakeWorker&, unsigned>)
                return make(slot);
            else
                return make();
        }();
        size_t first = 0, last = 0;
        while (team.nextChunk(first, last))
            worker(first, last);
    }
    bool nextChunk(size_t& first, size_t& last);
    void runErased(size_t count, size_t chunk, Round round, const void* context);
    void work(unsigned slot);
    void helperLoop(unsigned slot);

    std::mutex mutex_;
    std::condition_variable started_;
    std::condition_variable finished_;
    uint64_t round_ = 0;
    unsigned busy_ = 0;
    bool quit_ = false;
    std::atomic<size_t> next_{0};
    size_t count_ = 0;
    size_t chunk_ = 1;
    Round call_ = nullptr;
    const void* context_ = nullptr;
    std::exception_ptr failure_;
    std::vector<std::thread> helpers_;
};
