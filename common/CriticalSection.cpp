/*
 * Sets the spin count on the wrapped OS section and enters it in three stages: plain tries, then
 * tries with a zero sleep between them, then a blocking enter.
 */
#include "common/CriticalSection.h"

#include "platform/os/Sleep.h"

void CriticalSection::init() {
    section_.setSpinCount(0);
}

void CriticalSection::initSpin() {
    section_.setSpinCount(kSpinCount);
}

void CriticalSection::spinEnter() {
    for (int i = 0; i < kSpinTries; ++i) {
        if (section_.tryEnter())
            return;
    }
    for (int i = 0; i < kYieldTries; ++i) {
        if (section_.tryEnter())
            return;
        os::sleep(0);
    }
    // Reached only after 3000 failed tries.
    section_.enter();
}

void CriticalSection::destroy() {
    section_.setSpinCount(0);
}
