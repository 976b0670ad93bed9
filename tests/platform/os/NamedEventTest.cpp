#include "platform/os/NamedEvent.h"

#include "TempDir.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <semaphore.h>

namespace {

class NamedEventTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("QK_EVENT_PREFIX", dir_.prefix().c_str(), 1); }
    void TearDown() override { ::unsetenv("QK_EVENT_PREFIX"); }
    qktest::TempDir dir_;
};

TEST_F(NamedEventTest, NameCarriesThePrefix) {
    EXPECT_EQ(os::NamedEvent::systemName("QuonUninstallerEnd"),
              "/" + dir_.prefix() + "QuonUninstallerEnd");
    EXPECT_EQ(os::NamedEvent::systemName("a/b"), "/" + dir_.prefix() + "a_b");
}

// A prefix with '/' or one too long for the system made every event fail without a word; the
// program asks first and refuses such a prefix.
TEST_F(NamedEventTest, PrefixesThatNoEventCanCarryAreNamed) {
    const std::string fits(os::NamedEvent::kMaxNameLength - 2, 'p');
    struct Case {
        std::string prefix;
        bool usable;
    };
    const Case cases[] = {
        {dir_.prefix(), true}, {fits, true}, {fits + "p", false}, {"a/b", false}, {"", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        ::setenv("QK_EVENT_PREFIX", c.prefix.c_str(), 1);
        const std::string problem = os::NamedEvent::nameProblem("Ev");
        EXPECT_EQ(problem.empty(), c.usable) << problem;
        os::NamedEvent event;
        EXPECT_EQ(event.create("Ev"), c.usable);
    }
    ::setenv("QK_EVENT_PREFIX", "a/b", 1);
    EXPECT_EQ(os::NamedEvent::nameProblem("Ev"),
              "the event prefix QK_EVENT_PREFIX=\"a/b\" holds '/', which no event name can hold");
    ::setenv("QK_EVENT_PREFIX", (fits + "p").c_str(), 1);
    EXPECT_EQ(os::NamedEvent::nameProblem("Ev"),
              "the event prefix QK_EVENT_PREFIX is too long: with the event name \"Ev\" it passes "
              "the 251 characters an event name can have");
}

TEST_F(NamedEventTest, OpenFailsUntilCreatedAndAfterCreatorCloses) {
    os::NamedEvent opener;
    EXPECT_FALSE(opener.open("Ev"));
    os::signalNamedEvent("Ev"); // nobody created it: nothing happens
    {
        os::NamedEvent creator;
        ASSERT_TRUE(creator.create("Ev"));
        EXPECT_FALSE(creator.wait(0)); // created not signalled
        EXPECT_TRUE(opener.open("Ev"));
        opener.close();
    }
    EXPECT_FALSE(opener.open("Ev"));
}

TEST_F(NamedEventTest, AutoResetAndSignalledOnce) {
    os::NamedEvent creator;
    ASSERT_TRUE(creator.create("Ev"));
    os::signalNamedEvent("Ev");
    os::signalNamedEvent("Ev"); // a signalled event stays signalled once
    EXPECT_TRUE(creator.wait(0));
    EXPECT_FALSE(creator.wait(10));
    os::NamedEvent second;
    ASSERT_TRUE(second.create("Ev")); // opens the existing one
    EXPECT_TRUE(second.set());
    EXPECT_TRUE(creator.wait(1000));
}

// A process that ended without closing its event leaves the name behind, possibly signalled
// (once or, by other writers, more often); a new waiter must not take that for a fresh signal.
TEST_F(NamedEventTest, CreateOverAStaleSignalledNameStartsNotSignalled) {
    for (unsigned stale : {1u, 3u}) {
        const std::string sys = os::NamedEvent::systemName("Stale");
        sem_t* left = ::sem_open(sys.c_str(), O_CREAT | O_EXCL, 0600, stale);
        ASSERT_NE(left, SEM_FAILED);
        ::sem_close(left);
        os::NamedEvent event;
        ASSERT_TRUE(event.create("Stale"));
        EXPECT_FALSE(event.wait(0)) << stale << " stale signals"; // not signalled
        os::signalNamedEvent("Stale");
        EXPECT_TRUE(event.wait(1000));
        ::sem_unlink(sys.c_str());
    }
}

TEST_F(NamedEventTest, TimedWaitLastsItsTime) {
    os::NamedEvent event;
    ASSERT_TRUE(event.create("Ev"));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(event.wait(60));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
}

TEST_F(NamedEventTest, UseWithoutHandleFails) {
    os::NamedEvent none;
    EXPECT_FALSE(none.set());
    EXPECT_FALSE(none.wait(0));
}

} // namespace
