#pragma once
// A parallel loop of its own over the machine's cores: a team borrowed for the length of one
// loop (see common/ThreadTeam.h for the loop's rules, common/TeamPool.h for the borrowing).
// Work of many rounds keeps one team for all of them instead.
#include <algorithm>
#include <cstddef>
#include <thread>

#include "common/TeamPool.h"
#include "common/ThreadTeam.h"

// Threads worth starting for `count` indices in chunks of `chunk`: the cores, but at least a
// few chunks each.
inline unsigned parallelThreadsFor(size_t count, size_t chunk) {
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t chunks = (count + chunk - 1) / chunk;
    return static_cast<unsigned>(std::min<size_t>(cores, std::max<size_t>(1, chunks / 4)));
}

// ThreadTeam::parallelFor on `threads` threads (0: parallelThreadsFor), the caller among them.
template <class MakeWorker>
void parallelFor(size_t count, size_t chunk, const MakeWorker& makeWorker, unsigned threads = 0) {
    if (count == 0)
        return;
    if (threads == 0)
        threads = parallelThreadsFor(count, chunk);
    TeamLease lease(threads);
    lease.team().parallelFor(count, chunk, makeWorker);
}
