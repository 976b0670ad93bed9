/*
 * Checks that os::sleep(0) returns, and that os::sleep(15) blocks for at least 15 ms on the steady
 * clock.
 */
#include "platform/os/Sleep.h"

#include <gtest/gtest.h>

#include <chrono>

TEST(Sleep, ZeroYieldsAndOthersWaitAtLeastTheTime) {
    os::sleep(0);
    auto start = std::chrono::steady_clock::now();
    os::sleep(15);
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(waited).count(), 15);
}
