#include "platform/os/NamedEvent.h"

#include "TempDir.h"

#include <cstdlib>
#include <gtest/gtest.h>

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

TEST_F(NamedEventTest, UseWithoutHandleFails) {
    os::NamedEvent none;
    EXPECT_FALSE(none.set());
    EXPECT_FALSE(none.wait(0));
}

} // namespace
