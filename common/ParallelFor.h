#pragma once
// A parallel loop of its own over the machine's cores: a team for the length of one loop (see
// common/ThreadTeam.h for the loop's rules). Work of many rounds keeps one ThreadTeam instead.
#include <algorithm>
#include <cstddef>
#include <thread>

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
    ThreadTeam team(threads);
    team.parallelFor(count, chunk, makeWorker);
}
