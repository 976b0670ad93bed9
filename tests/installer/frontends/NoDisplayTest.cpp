// Without a reachable display the wizard cannot start, and says so instead of ending the
// process.
#include "installer/frontends/GuiHandler.h"
#include "installer/frontends/fltk/FltkWizardPlatform.h"

#include "FakeInstaller.h"

#include <gtest/gtest.h>

#include <cstdlib>

TEST(WizardWithoutDisplay, RunAnswersMinusOne) {
    setenv("DISPLAY", ":9997.0", 1); // no server there
    wizard::FltkWizardPlatform platform;
    wizardtest::FakeInstaller installer;
    installer.pages.resize(1);
    GuiHandler gui(platform);
    gui.attach(&installer);
    EXPECT_EQ(gui.run(), -1);
    EXPECT_FALSE(platform.hasMainWindow());
    EXPECT_TRUE(installer.calls.empty());
    unsetenv("DISPLAY");
    EXPECT_EQ(gui.run(), -1);
}
