#pragma once
// A re-entrant critical section with a bounded spinning enter, for short holds under contention.
#include "platform/os/CriticalSection.h"

class CriticalSection {
public:
    enum : int {
        kSpinCount = 2000,
        kSpinTries = 1500,  // tries without yielding
        kYieldTries = 1500, // then tries each followed by a zero sleep
    };

    CriticalSection() = default;
    CriticalSection(const CriticalSection&) = delete;
    CriticalSection& operator=(const CriticalSection&) = delete;

    void init();
    // Initialisation with a spin count of 2000.
    void initSpin();
    void enter() { section_.enter(); }
    // Up to 1500 tries, then up to 1500 tries each followed by a yield, then a blocking enter.
    void spinEnter();
    bool tryEnter() { return section_.tryEnter(); }
    void leave() { section_.leave(); }
    void destroy();

private:
    os::CriticalSection section_;
};
