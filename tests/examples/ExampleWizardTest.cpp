// The README's worked example through its wizard, on a private X server: packed with the README's
// command, run with the README's configuration file, every page looked for by its pixels (the
// banner at its own size, above each page's own elements), and installed.
#include "ExampleTree.h"
#include "KitWalk.h" // gtest first, then the X headers

namespace {

using namespace kitwalk;

// Client coordinates of the 494 x 374 client area.
constexpr int kButtonY = 351, kNextX = 346;
constexpr int kGrey = 192; // the window's background

bool grey(WindowView& screen, int x, int y) {
    return near(screen.pixel(x, y), kGrey, kGrey, kGrey);
}

TEST(ExampleWizard, EveryPageShowsAndTheKitIsInstalled) {
    qktest::PrivateXServer server("1024x768x24");
    if (server.display().empty() || access("/usr/bin/xdotool", X_OK) != 0) {
        GTEST_SKIP() << "no Xvfb or xdotool";
    }
    ::setenv("DISPLAY", server.display().c_str(), 1);
    qktest::TempDir dir;
    qktest::ProgramEnvironment programs{dir};
    const example::ExampleTree tree(dir);
    ASSERT_EQ(tree.pack(dir.file("pack.out"), dir.file("pack.err")), 0)
        << qktest::readFile(dir.file("pack.err"));
    tree.writeHomeConfig();

    WindowView screen(server.display());
    ASSERT_TRUE(screen.open());
    const pid_t pid = qktest::spawnChild({tree.setup(), "-configFile=tiny-home.xml"}, tree.top(),
                                         dir.file("o"), dir.file("e"));
    ASSERT_GT(pid, 0);
    // The banner's colours run from (40, 90, 170) at its top left to (190, 190, 170).
    auto banner = [&] {
        return near(screen.pixel(150, 25), 115, 140, 170) &&
               near(screen.pixel(298, 48), 189, 188, 170) && grey(screen, 302, 25) &&
               grey(screen, 150, 52);
    };
    auto white = [&](int x, int y) { return near(screen.pixel(x, y), 255, 255, 255); };
    auto nextReady = [&] { return screen.darkPixels(kNextX - 30, kButtonY - 8, 60, 16) > 20; };
    auto next = [&] { screen.click(kNextX, kButtonY); };
    const std::vector<WalkStep> steps = {
        {"the welcome page: text and line",
         [&] {
             return banner() && screen.darkPixels(10, 70, 300, 40) > 40 &&
                    !grey(screen, 240, 120) && grey(screen, 240, 200);
         },
         next},
        {"the licence page: its text in a white box",
         [&] { return banner() && white(400, 250) && screen.darkPixels(14, 62, 300, 60) > 40; },
         next},
        {"the folder page: the home folder in the edit box",
         [&] {
             return banner() && white(470, 98) && screen.darkPixels(12, 90, 300, 16) > 40 &&
                    grey(screen, 240, 200);
         },
         next},
        {"the copy page, its install done",
         [&] { return banner() && white(400, 250) && nextReady(); }, next},
        {"the finish page",
         [&] {
             return banner() && screen.darkPixels(10, 70, 200, 20) > 20 && grey(screen, 240, 98) &&
                    nextReady();
         },
         next},
    };
    int status = 0;
    const bool ended =
        wizardEnded(pid, walkWizard(screen, "Tiny Kit - ver. 1.0.0", "example", steps), status);
    ASSERT_TRUE(ended) << "the wizard did not end; stderr: " << qktest::readFile(dir.file("e"));
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << qktest::readFile(dir.file("e"));
    EXPECT_EQ(qktest::readFile(tree.kit() + "/bin/tiny-hello"),
              qktest::readFile(EXAMPLES_PATH "/tiny-kit/bin/tiny-hello"));
    EXPECT_TRUE(std::filesystem::exists(tree.kit() + "/uninstall/install.log"));
    ::unsetenv("DISPLAY");
}

} // namespace
