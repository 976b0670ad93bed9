#pragma once
// Independent work over the indices [0, count) spread over the machine's cores: the indices are
// handed out in chunks from a shared counter, so uneven chunks balance themselves. Each thread
// makes its own worker (its own scratch memory) and calls it with chunk bounds (first, last).
// The work of one index must not depend on another's, so results do not depend on the number
// of threads or on which thread took which chunk.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

// Threads worth starting for `count` indices: the cores, but at least a few chunks each.
inline unsigned parallelThreadsFor(size_t count, size_t chunk) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t chunks = (count + chunk - 1) / chunk;
    return static_cast<unsigned>(std::min<size_t>(cores, std::max<size_t>(1, chunks / 4)));
}

template <class MakeWorker>
void forEachChunkInParallel(size_t count, size_t chunk, MakeWorker makeWorker,
                            unsigned threads = 0) {
    if (count == 0)
        return;
    if (threads == 0)
        threads = parallelThreadsFor(count, chunk);
    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::mutex failureMutex;
    auto run = [&] {
        try {
            auto worker = makeWorker();
            for (;;) {
                const size_t first = next.fetch_add(chunk);
                if (first >= count)
                    break;
                worker(first, std::min(count, first + chunk));
            }
        } catch (...) {
            std::lock_guard<std::mutex> lock(failureMutex);
            if (!failure)
                failure = std::current_exception();
            next.store(count); // the others stop at their next chunk
        }
    };
    std::vector<std::thread> helpers;
    for (unsigned t = 1; t < threads; ++t) {
        try {
            helpers.emplace_back(run);
        } catch (const std::system_error&) {
            break; // fewer threads: the chunks are shared among those that run
        }
    }
    run();
    for (std::thread& t : helpers)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}
