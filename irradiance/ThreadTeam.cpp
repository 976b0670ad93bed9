/*
 * Keeps helper threads parked on a condition variable between rounds. runErased publishes a
 * round's count, call and context under the mutex and bumps round_. Helpers that see the new round
 * number join the caller in claiming indices from the shared atomic counter, and each helper
 * decrements busy_ when the indices run out, so the caller can wait for zero before returning or
 * rethrowing.
 */
#include "irradiance/ThreadTeam.h"

#include <system_error>

ThreadTeam::ThreadTeam(unsigned threads) {
    for (unsigned t = 1; t < threads; ++t) {
        try {
            helpers_.emplace_back([this] { helperLoop(); });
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

void ThreadTeam::work() {
    for (;;) {
        const size_t i = next_.fetch_add(1);
        if (i >= count_)
            return;
        try {
            call_(context_, i);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!failure_)
                failure_ = std::current_exception();
            next_.store(count_); // the others stop at their next index
        }
    }
}

void ThreadTeam::helperLoop() {
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            // Waking on a changed round number rather than a flag keeps a helper from rerunning a
            // round it has done, and a spurious wakeup simply waits again.
            started_.wait(lock, [&] { return quit_ || round_ != seen; });
            if (quit_)
                return;
            seen = round_;
        }
        work();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            --busy_;
        }
        finished_.notify_one();
    }
}

void ThreadTeam::runErased(size_t count, Call call, const void* context) {
    if (count == 0)
        return;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        count_ = count;
        call_ = call;
        context_ = context;
        next_.store(0);
        failure_ = nullptr;
        // busy_ counts only the helpers; the caller's own share of the work is finished by the
        // time it waits.
        busy_ = static_cast<unsigned>(helpers_.size());
        ++round_;
    }
    if (!helpers_.empty())
        started_.notify_all();
    work();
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
