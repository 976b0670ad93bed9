#pragma once
// Suspending the calling thread.
#include <cstdint>

namespace os {

// Sleeps for the given number of milliseconds; 0 gives up the rest of the time slice (a yield).
void sleep(uint32_t milliseconds);

} // namespace os
