/*
 * Keeps a process-wide pass counter and, per thread, a chain of running units linked through
 * outer_.
 */
#include "standins/quon/WorkUnit.h"

#include <atomic>

namespace QUtils {

namespace {
std::atomic<long long> lastPass{0};
thread_local WorkUnit* running = nullptr;
} // namespace

long long WorkUnit::newPass() {
    return ++lastPass;
}

WorkUnit* WorkUnit::current() {
    return running;
}

WorkUnit::WorkUnit(long long pass, int index) : pass_(pass), index_(index), outer_(running) {
    running = this;
}

WorkUnit::~WorkUnit() {
    // This is restored before the parts close, so a part that calls current() during close gets
    // the outer unit.
    running = outer_;
    for (auto& [owner, part] : parts_)
        part->close(*this);
}

WorkUnit::Part* WorkUnit::part(const void* owner) const {
    // A linear scan answers the first part attached under this owner.
    for (const auto& [o, p] : parts_)
        if (o == owner)
            return p.get();
    return nullptr;
}

void WorkUnit::attach(const void* owner, std::unique_ptr<Part> part) {
    parts_.emplace_back(owner, std::move(part));
}

} // namespace QUtils
