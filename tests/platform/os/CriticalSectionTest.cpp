/*
 * Checks that os::CriticalSection can be re-entered by its owning thread, stays closed to other
 * threads until each enter is matched by a leave, and keeps its spin count.
 */
#include "platform/os/CriticalSection.h"

#include <gtest/gtest.h>

#include <thread>

TEST(OsCriticalSection, RecursiveForItsOwner) {
    os::CriticalSection cs;
    cs.enter();
    // The owner's tryEnter succeeds and counts as another entry, so three leaves are needed.
    EXPECT_TRUE(cs.tryEnter());
    cs.enter();
    bool otherGot = true;
    std::thread([&] { otherGot = cs.tryEnter(); }).join();
    EXPECT_FALSE(otherGot);
    cs.leave();
    cs.leave();
    std::thread([&] { otherGot = cs.tryEnter(); }).join();
    EXPECT_FALSE(otherGot) << "still held once";
    cs.leave();
    std::thread([&] {
        otherGot = cs.tryEnter();
        if (otherGot)
            cs.leave();
    }).join();
    EXPECT_TRUE(otherGot);
}

TEST(OsCriticalSection, KeepsSpinCount) {
    os::CriticalSection cs;
    EXPECT_EQ(cs.spinCount(), 0u);
    cs.setSpinCount(2000);
    EXPECT_EQ(cs.spinCount(), 2000u);
}
