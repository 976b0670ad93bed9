#include "platform/os/NamedEvent.h"

#include "platform/os/LastError.h"

#include "TempDir.h"

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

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

// An event that another user made under the name (or that others may signal) would let that
// user end this one's waits at will: create makes the user's own in its place, open refuses
// it. Another user's can only be made as root (in a child that becomes "nobody").
TEST_F(NamedEventTest, EventsAreTheUsersOwn) {
    const std::string sys = os::NamedEvent::systemName("Planted");
    const std::string file = "/dev/shm/sem." + sys.substr(1);
    struct Case {
        const char* what;
        bool anotherUser;
    };
    for (const Case& c :
         {Case{"this user's, others may signal it", false}, Case{"another user's", true}}) {
        SCOPED_TRACE(c.what);
        if (c.anotherUser && ::geteuid() != 0) {
            std::fprintf(stderr, "not root: no other user's event can be made\n");
            continue;
        }
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (c.anotherUser && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                ::_exit(1);
            ::umask(0);
            sem_t* planted = ::sem_open(sys.c_str(), O_CREAT | O_EXCL, 0666, 1);
            ::_exit(planted == SEM_FAILED ? 2 : 0);
        }
        int status = -1;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        os::NamedEvent opener;
        EXPECT_FALSE(opener.open("Planted"));
        EXPECT_EQ(os::getLastError(), static_cast<uint32_t>(os::ERROR_ACCESS_DENIED));
        os::signalNamedEvent("Planted"); // not signalled: not this user's
        os::NamedEvent event;
        ASSERT_TRUE(event.create("Planted"));
        struct stat st {};
        ASSERT_EQ(::stat(file.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, ::geteuid());
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        EXPECT_FALSE(event.wait(0));
        os::signalNamedEvent("Planted");
        EXPECT_TRUE(event.wait(1000));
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
