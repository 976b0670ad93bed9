#pragma once
// A recursive lock: the owning thread may enter again and must leave as often as it entered.
// The spin count is kept for callers that ask for it; waiting is left to the system's mutex.
#include <cstdint>
#include <mutex>

namespace os {

class CriticalSection {
public:
    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void setSpinCount(uint32_t spinCount) { spinCount_ = spinCount; }
    uint32_t spinCount() const { return spinCount_; }

    void enter() { mutex_.lock(); }
    // True when the lock was taken (or already owned by this thread); never waits.
    bool tryEnter() { return mutex_.try_lock(); }
    void leave() { mutex_.unlock(); }

private:
    std::recursive_mutex mutex_;
    uint32_t spinCount_ = 0;
};

} // namespace os
