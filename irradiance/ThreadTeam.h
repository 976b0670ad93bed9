#pragma once
// A few threads kept for the length of one job of many short parallel rounds (a tree build
// splits its longest lists with all threads, dozens of times): starting threads for every
// round would cost more than the round.
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

class ThreadTeam {
public:
    // `threads` in all, the caller of run() among them: threads - 1 helpers (fewer when the
    // system refuses more).
    explicit ThreadTeam(unsigned threads);
    ~ThreadTeam();
    ThreadTeam(const ThreadTeam&) = delete;
    ThreadTeam& operator=(const ThreadTeam&) = delete;

    unsigned size() const { return static_cast<unsigned>(helpers_.size()) + 1; }

    // Calls job(i) for every i in [0, count), the indices handed out one at a time to the
    // team's threads; returns when all calls have returned. The first exception a call throws
    // is thrown here, once the others have stopped.
    template <class Job> void run(size_t count, const Job& job) {
        runErased(
            count, [](const void* context, size_t i) { (*static_cast<const Job*>(context))(i); },
            &job);
    }

private:
    using Call = void (*)(const void*, size_t);
    void runErased(size_t count, Call call, const void* context);
    void work();
    void helperLoop();

    std::mutex mutex_;
    std::condition_variable started_;
    std::condition_variable finished_;
    uint64_t round_ = 0;
    unsigned busy_ = 0;
    bool quit_ = false;
    std::atomic<size_t> next_{0};
    size_t count_ = 0;
    Call call_ = nullptr;
    const void* context_ = nullptr;
    std::exception_ptr failure_;
    std::vector<std::thread> helpers_;
};
