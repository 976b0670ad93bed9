/*
 * Suspends the thread with nanosleep; zero milliseconds yields instead.
 */
#include "platform/os/Sleep.h"

#include <cerrno>
#include <sched.h>
#include <time.h>

namespace os {

void sleep(uint32_t milliseconds) {
    if (milliseconds == 0) {
        sched_yield();
        return;
    }
    timespec request{static_cast<time_t>(milliseconds / 1000),
                     static_cast<long>(milliseconds % 1000) * 1000000L};
    timespec remaining{};
    // After a signal interruption, sleeps again for only the time left.
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR)
        request = remaining;
}

} // namespace os
