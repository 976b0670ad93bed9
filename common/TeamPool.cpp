#include "common/TeamPool.h"

#include "platform/os/Process.h"

#include <algorithm>
#include <iterator>
#include <mutex>
#include <vector>

namespace {

// Teams kept idle at most: one a render and one a loop inside it, with room for a few more.
constexpr size_t kKept = 4;

struct Pool {
    std::mutex mutex;
    std::vector<std::unique_ptr<ThreadTeam>> idle;
};

// Never destroyed: a lease may end during the program's exit, after other statics are gone,
// and kept teams' threads wait idle until the process ends.
Pool& pool() {
    static Pool* p = [] {
        auto* made = new Pool;
        // A child of fork has none of the kept teams' threads: it forgets them (their memory
        // stays, unused) and starts its own. The lock is held across the fork so that the child
        // never inherits it taken.
        os::whenForking([] { pool().mutex.lock(); }, [] { pool().mutex.unlock(); },
                        [] {
                            for (auto& team : pool().idle)
                                (void)team.release();
                            pool().idle.clear();
                            pool().mutex.unlock();
                        });
        return made;
    }();
    return *p;
}

} // namespace

TeamLease::TeamLease(unsigned threads) {
    const unsigned wanted = std::max(1u, threads);
    Pool& p = pool();
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        // The team given back last: a render and the loops inside it then get the same teams
        // frame after frame, and each thread finds the memory it freed in its own heap.
        auto kept = std::find_if(p.idle.rbegin(), p.idle.rend(),
                                 [&](const auto& team) { return team->size() == wanted; });
        if (kept != p.idle.rend()) {
            team_ = std::move(*kept);
            p.idle.erase(std::next(kept).base());
            return;
        }
    }
    team_ = std::make_unique<ThreadTeam>(wanted);
}

TeamLease::~TeamLease() {
    Pool& p = pool();
    std::unique_ptr<ThreadTeam> ended;
    {
        std::lock_guard<std::mutex> lock(p.mutex);
        if (p.idle.size() >= kKept) {
            ended = std::move(p.idle.front());
            p.idle.erase(p.idle.begin());
        }
        p.idle.push_back(std::move(team_));
    }
    // Joined outside the lock.
    ended.reset();
}
