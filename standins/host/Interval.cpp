/*
 * Keeps the scene frame rate in an atomic; rates that do not split 4800 ticks evenly, such as 7,
 * are ignored.
 */
#include "standins/host/Interval.h"

#include <atomic>

namespace {
std::atomic<int> frameRate{30};
}

int GetFrameRate() {
    return frameRate.load();
}

void SetFrameRate(int framesPerSecond) {
    if (framesPerSecond > 0 && TIME_TICKSPERSEC % framesPerSecond == 0)
        frameRate.store(framesPerSecond);
}

int GetTicksPerFrame() {
    return TIME_TICKSPERSEC / frameRate.load();
}
