// The lumascope program in a real window: it shows a map's samples over the grey
// background, a mouse drag turns the view, and File > Exit ends it with 0.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <thread>

#include "FakeViewer.h"
#include "PrivateXServer.h"
#include "ProcessRunner.h"
#include "TempDir.h"
#include "XScreen.h"

namespace lumascope {
namespace {

using namespace std::chrono_literals;

constexpr int kClientWidth = 640;
constexpr int kClientHeight = 400;
constexpr int kMenuBarHeight = 25;

bool near(const test::Rgb& p, int r, int g, int b, int tol = 3) {
    return std::abs(p.r - r) <= tol && std::abs(p.g - g) <= tol && std::abs(p.b - b) <= tol;
}

// Orange samples: colour (1, 0.5, 0.25), drawn unlit.
bool isSample(const test::Rgb& p) {
    return near(p, 255, 128, 64, 6);
}

int countSamplePixels(const test::ScreenImage& image) {
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += isSample(image.at(x, y));
    return n;
}

int countChanged(const test::ScreenImage& a, const test::ScreenImage& b) {
    int n = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            n += isSample(a.at(x, y)) != isSample(b.at(x, y));
    return n;
}

// Waits until the condition holds, at most `limit`; every scripted step waits for a state it can
// observe, so the script never runs ahead of the window and never waits without end.
bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (condition())
            return true;
        std::this_thread::sleep_for(50ms);
    }
    return condition();
}

class ViewerWindowTest : public testing::Test {
protected:
    void SetUp() override {
        if (server.display().empty())
            GTEST_SKIP() << "no virtual X server (Xvfb) could be started";
    }

    // Runs xdotool on the private display.
    void xdotool(const std::vector<std::string>& args) {
        test::ProcessOptions options;
        options.display = server.display();
        options.timeoutMs = 5000;
        qktest::TempDir capture;
        test::ProcessResult r = test::runProcess("xdotool", args, capture.path(), options);
        ASSERT_EQ(r.exitCode, 0) << "xdotool failed or did not end within 5 s: " << r.err;
    }

    // Options that run a program on the private display.
    test::ProcessOptions onTheDisplay() const {
        test::ProcessOptions options;
        options.display = server.display();
        return options;
    }

    // Connects to the display and waits for the viewer's window on `map`; its position.
    void waitForTheWindow(test::XScreen& screen, const std::string& map, Window& window, int& wx,
                          int& wy) {
        ASSERT_TRUE(screen.open()) << "cannot connect to the private X server";
        const std::string title = "Irradiance map viewer: " + map;
        ASSERT_TRUE(waitFor([&] { return (window = screen.findWindow(title)) != 0; }, 10s))
            << "the window titled \"" << title << "\" was not mapped within 10 s";
        EXPECT_EQ(screen.title(window), title);
        ASSERT_TRUE(screen.origin(window, wx, wy)) << "the window's position cannot be read";
    }

    // Picks item `index` of the five of the File menu (Open, Save, Merge, Properties, Exit) in
    // the window at (wx, wy): opens the menu, finds where its panel ends, clicks the item.
    void chooseFromTheFileMenu(test::XScreen& screen, int wx, int wy, int index) {
        xdotool({"mousemove", std::to_string(wx + 20), std::to_string(wy + 12), "click", "1"});
        int menuBottom = 0;
        ASSERT_TRUE(waitFor(
            [&] {
                // The menu's grey panel hangs below "File"; find where it ends, looking down its
                // left margin, left of the item texts.
                test::ScreenImage column = screen.grab(wx + 5, wy + kMenuBarHeight, 1, 300);
                for (int y = 10; y < column.height(); ++y)
                    if (!near(column.at(0, y), 192, 192, 192, 12) &&
                        near(column.at(0, y - 1), 192, 192, 192, 12) && y > 60) {
                        menuBottom = wy + kMenuBarHeight + y;
                        return true;
                    }
                return false;
            },
            5s))
            << "the File menu did not open within 5 s";
        const int itemHeight = (menuBottom - (wy + kMenuBarHeight)) / 5;
        xdotool({"mousemove", std::to_string(wx + 20),
                 std::to_string(menuBottom - 10 - (4 - index) * itemHeight), "click", "1"});
    }
    void exitFromTheMenu(test::XScreen& screen, int wx, int wy) {
        chooseFromTheFileMenu(screen, wx, wy, 4);
    }

    qktest::PrivateXServer server;
    qktest::TempDir dir;
};

TEST_F(ViewerWindowTest, ShowsSamplesTurnsWithADragAndExitsFromTheMenu) {
    // A 30 x 30 grid of samples on the plane z = 0.
    std::vector<test::TestSample> samples;
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 30; ++j)
            samples.push_back(test::TestSample{float(i), float(j), 0.0f});
    std::string map = dir.file("grid.qnmap");
    qktest::writeFile(map, test::mapFileBytes(samples));

    test::ChildProcess viewer(LUMASCOPE_PATH, {map}, dir.path(), onTheDisplay());
    ASSERT_TRUE(viewer.started()) << "the viewer could not be started";
    test::XScreen screen(server.display());
    Window window = 0;
    int wx = 0, wy = 0;
    ASSERT_NO_FATAL_FAILURE(waitForTheWindow(screen, map, window, wx, wy));
    const int cx = wx, cy = wy + kMenuBarHeight; // the drawing area below the menu bar

    // The samples appear once the display thread has loaded the map and fitted the view.
    test::ScreenImage before;
    ASSERT_TRUE(waitFor(
        [&] {
            before = screen.grab(cx, cy, kClientWidth, kClientHeight);
            return !before.empty() && countSamplePixels(before) > 2000;
        },
        10s))
        << "the samples were not drawn within 10 s; sample pixels: "
        << (before.empty() ? 0 : countSamplePixels(before));
    // The view is centred on the grid, the corners show the 0.25 grey background.
    int centre = 0;
    for (int y = -10; y <= 10; ++y)
        for (int x = -10; x <= 10; ++x)
            centre += isSample(before.at(kClientWidth / 2 + x, kClientHeight / 2 + y));
    EXPECT_GT(centre, 21 * 21 / 2);
    for (auto [x, y] :
         {std::pair{4, 4}, std::pair{kClientWidth - 5, 4}, std::pair{4, kClientHeight - 5},
          std::pair{kClientWidth - 5, kClientHeight - 5}})
        EXPECT_TRUE(near(before.at(x, y), 64, 64, 64)) << x << "," << y;

    // An orbit drag with the left button turns the grid.
    const int startX = cx + kClientWidth / 2, startY = cy + kClientHeight / 2;
    xdotool({"mousemove", std::to_string(startX), std::to_string(startY), "mousedown", "1"});
    for (int step = 1; step <= 10; ++step)
        xdotool(
            {"mousemove", std::to_string(startX + 8 * step), std::to_string(startY + 3 * step)});
    xdotool({"mouseup", "1"});
    test::ScreenImage after;
    ASSERT_TRUE(waitFor(
        [&] {
            after = screen.grab(cx, cy, kClientWidth, kClientHeight);
            return !after.empty() && countChanged(before, after) > 2000;
        },
        5s))
        << "the drag did not turn the view within 5 s; changed pixels: "
        << (after.empty() ? 0 : countChanged(before, after));
    EXPECT_GT(countSamplePixels(after), 2000);

    ASSERT_NO_FATAL_FAILURE(exitFromTheMenu(screen, wx, wy));
    test::ProcessResult r = viewer.wait(5000);
    EXPECT_EQ(r.exitCode, 0) << "the viewer did not end with 0 within 5 s of File > Exit (-1: "
                                "killed): "
                             << r.err;
    EXPECT_EQ(r.out, "");
}

// A map named on the command line that cannot be loaded: the window says why and stays open,
// and the run ends with the code of a failed load, as a batch load does.
TEST_F(ViewerWindowTest, AMapThatCannotBeLoadedEndsTheRunWithTwo) {
    const std::string map = dir.file("missing.qnmap");
    test::ChildProcess viewer(LUMASCOPE_PATH, {map}, dir.path(), onTheDisplay());
    ASSERT_TRUE(viewer.started()) << "the viewer could not be started";
    test::XScreen screen(server.display());
    Window window = 0;
    int wx = 0, wy = 0;
    ASSERT_NO_FATAL_FAILURE(waitForTheWindow(screen, map, window, wx, wy));
    // The message box (titled without a file name) is answered with Return.
    std::string box;
    ASSERT_TRUE(waitFor(
        [&] {
            test::ProcessOptions quiet = onTheDisplay();
            quiet.timeoutMs = 5000;
            qktest::TempDir capture;
            test::ProcessResult r = test::runProcess(
                "xdotool", {"search", "--onlyvisible", "--name", "^Irradiance map viewer$"},
                capture.path(), quiet);
            box = r.exitCode == 0 ? r.out.substr(0, r.out.find('\n')) : "";
            return !box.empty();
        },
        10s))
        << "no message box said that the map cannot be loaded within 10 s";
    xdotool({"windowfocus", "--sync", box, "key", "Return"});
    ASSERT_NO_FATAL_FAILURE(exitFromTheMenu(screen, wx, wy));
    test::ProcessResult r = viewer.wait(5000);
    EXPECT_EQ(r.exitCode, 2) << "the viewer did not end with 2 within 5 s of File > Exit (-1: "
                                "killed): "
                             << r.err;
    EXPECT_NE(r.err.find(map), std::string::npos) << r.err;
}

// A new name typed into the Save dialog at xdotool's own pace (12 ms a key) is the file saved:
// in the folder the dialog shows (the map's, not the program's working folder), whole.
TEST_F(ViewerWindowTest, ANameTypedIntoTheSaveDialogIsSavedInTheFolderItShows) {
    std::vector<test::TestSample> samples;
    for (int i = 0; i < 10; ++i)
        samples.push_back(test::TestSample{float(i), 0.0f, 0.0f});
    std::filesystem::create_directories(dir.file("maps"));
    const std::string map = dir.file("maps/line.qnmap");
    qktest::writeFile(map, test::mapFileBytes(samples));
    test::ChildProcess viewer(LUMASCOPE_PATH, {map}, dir.path(), onTheDisplay());
    ASSERT_TRUE(viewer.started()) << "the viewer could not be started";
    test::XScreen screen(server.display());
    Window window = 0;
    int wx = 0, wy = 0;
    ASSERT_NO_FATAL_FAILURE(waitForTheWindow(screen, map, window, wx, wy));
    // The samples are on show before the menu is used: the map is the main thread's then.
    ASSERT_TRUE(waitFor(
        [&] {
            test::ScreenImage shown =
                screen.grab(wx, wy + kMenuBarHeight, kClientWidth, kClientHeight);
            return !shown.empty() && countSamplePixels(shown) > 0;
        },
        10s))
        << "the samples were not drawn within 10 s";

    ASSERT_NO_FATAL_FAILURE(chooseFromTheFileMenu(screen, wx, wy, 1));
    Window dialog = 0;
    ASSERT_TRUE(waitFor(
        [&] { return (dialog = screen.findWindow("Choose irradiance map file to save")) != 0; },
        10s))
        << "the Save dialog did not open within 10 s";
    xdotool({"windowfocus", "--sync", std::to_string(dialog)});
    xdotool({"type", "copy of line"});
    xdotool({"key", "Return"});
    const std::string saved = dir.file("maps/copy of line.qnmap");
    EXPECT_TRUE(waitFor([&] { return std::filesystem::exists(saved); }, 10s))
        << "nothing was saved as " << saved << " within 10 s";
    ASSERT_NO_FATAL_FAILURE(exitFromTheMenu(screen, wx, wy));
    test::ProcessResult r = viewer.wait(5000);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(qktest::readFile(saved).empty());
    EXPECT_FALSE(std::filesystem::exists(dir.file("copy of line.qnmap")))
        << "the name was taken in the program's working folder";
}

} // namespace
} // namespace lumascope
