/*
 * Runs parallel-for rounds on the caller plus helper threads that sleep on started_ between
 * rounds. runErased publishes a round's count, chunk size and callback under mutex_, bumps round_
 * and works as slot 0; each helper wakes on the new round_, runs its part and decrements busy_,
 * and the caller waits on finished_ until busy_ is 0.
 */
#include "common/ThreadTeam.h"

#include <algorithm>
#include <system_error>

ThreadTeam::ThreadTeam(unsigned threads) {
    for (unsigned t = 1; t < threads; ++t) {
        try {
            // Helper t keeps slot t for every round.
            helpers_.emplace_back([this, t] { helperLoop(t); });
        } catch (const std::system_error&) {
            break; // fewer threads share the rounds
        }
    }
}

ThreadTeam::~ThreadTeam() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        quit_ = true;
    }
    started_.notify_all();
    for (std::thread& t : helpers_)
        t.join();
}

bool ThreadTeam::nextChunk(size_t& first, size_t& last) {
    // fetch_add can carry next_ past count_; those calls just fail. Count 10, chunk 4 hands out
    // [0,4), [4,8), [8,10), then 12 ends the round.
    first = next_.fetch_add(chunk_);
    if (first >= count_)
        return false;
    last = std::min(count_, first + chunk_);
    return true;
}

void ThreadTeam::work(unsigned slot) {
    try {
        call_(context_, slot, *this);
    } catch (...) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!failure_)
            failure_ = std::current_exception();
        next_.store(count_); // the others stop at their next chunk
    }
}

void ThreadTeam::helperLoop(unsigned slot) {
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Waiting for round_ to differ from the last round seen means a spurious wake-up never
            // reruns a finished round.
            started_.wait(lock, [&] { return quit_ || round_ != seen; });
            if (quit_)
                return;
            seen = round_;
        }
        work(slot);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --busy_;
        }
        finished_.notify_one();
    }
}

void ThreadTeam::runErased(size_t count, size_t chunk, Round round, const void* context) {
    if (count == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        count_ = count;
        chunk_ = chunk > 0 ? chunk : 1;
        call_ = round;
        context_ = context;
        next_.store(0);
        failure_ = nullptr;
        busy_ = static_cast<unsigned>(helpers_.size());
        ++round_;
    }
    if (!helpers_.empty())
        started_.notify_all();
    work(0);
    std::exception_ptr failure;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [&] { return busy_ == 0; });
        failure = failure_;
        failure_ = nullptr;
    }
    if (failure)
        std::rethrow_exception(failure);
}
