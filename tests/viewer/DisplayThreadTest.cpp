/*
 * Drives DisplayThread::prepareMap and the DisplayThread itself against a FakePlatform, with map
 * files written into a temporary directory. prepareMap either loads the session's named file or,
 * when loadFlag is 0, builds the map already held in session.map, and returns a ViewFit for the
 * camera. Errors are never shown directly: they are posted as tasks that the test runs with
 * runPosted, standing in for the main thread. The thread tests hand the fitted view to a
 * ViewerController, and after a quit the thread deletes the map and leaves session.map null.
 */
#include "viewer/DisplayThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "FakeViewer.h"
#include "MemoryLimit.h"
#include "TempDir.h"

namespace lumascope {
namespace {

using test::FakePainter;
using test::FakePlatform;
using test::TestSample;

class DisplayThreadTest : public testing::Test {
protected:
    // prepareMap leaves a map in session.map even after a failed load, so the fixture deletes
    // whatever is left; after a full thread run the pointer is already null.
    ~DisplayThreadTest() override {
        if (session.map)
            QUtils::deleteDefaultIrradianceMap(session.map);
    }
    std::string writeMap(const std::string& name, const std::string& bytes) {
        std::string path = dir.file(name);
        qktest::writeFile(path, bytes);
        return path;
    }

    qktest::TempDir dir;
    ViewerSession session;
    FakePlatform platform;
};

TEST_F(DisplayThreadTest, LoadsTheNamedFileWithTheViewersParametersAndFitsTheView) {
    session.setFileName(
        writeMap("a.qnmap", test::mapFileBytes({{0, 0, 0}, {2, 2, 0}, {1, 0.5f, 0}})));
    ViewFit fit = DisplayThread::prepareMap(session, platform);
    ASSERT_NE(session.map, nullptr);
    EXPECT_EQ(session.map->enumerate(0, nullptr), 3);
    // The file's parameter block is empty, so neighbourMode 2 and neighbourCount 15 come from the
    // viewer's own parameters.
    EXPECT_EQ(session.map->getParams()->neighbourMode, 2);
    EXPECT_EQ(session.map->getParams()->neighbourCount, 15);
    // A good load posts no task at all.
    EXPECT_EQ(platform.runPosted(), 0);
    EXPECT_NEAR(fit.pose.target.x, 1.0f, 1e-5f);
    EXPECT_NEAR(fit.pose.target.y, 1.0f, 1e-5f);
    // The samples span (0,0) to (2,2), a diagonal d of 2√2 ≈ 2.828; the fit puts the target at the
    // centre (1,1), the eye d back along y and d/2 up, and the far distance at 4d = 11.3137.
    EXPECT_NEAR(fit.pose.eye.y, 1 - 2.828427f, 1e-4f);
    EXPECT_NEAR(fit.pose.eye.z, 1.414214f, 1e-4f);
    EXPECT_NEAR(fit.farDistance, 11.3137f, 1e-3f);
}

TEST_F(DisplayThreadTest, ReadsOldFileVersionsToo) {
    session.setFileName(writeMap("v1.qnmap", test::mapFileBytesV1({{0, 0, 0}, {4, 0, 0}})));
    ViewFit fit = DisplayThread::prepareMap(session, platform);
    EXPECT_EQ(session.map->enumerate(0, nullptr), 2);
    EXPECT_NEAR(fit.pose.target.x, 2.0f, 1e-5f);
    // Two samples 4 apart give a centre at x 2 and a far distance of 4 × 4 = 16, the same rule as
    // the current format.
    EXPECT_NEAR(fit.farDistance, 16.0f, 1e-4f);
}

TEST_F(DisplayThreadTest, FailedLoadPostsTheMessageAndLeavesAnEmptyDrawableMap) {
    session.setFileName(dir.file("missing.qnmap"));
    ViewFit fit = DisplayThread::prepareMap(session, platform);
    ASSERT_NE(session.map, nullptr);
    EXPECT_EQ(session.map->enumerate(0, nullptr), 0);
    // Nothing is shown before runPosted, because prepareMap only posts the error box to the main
    // thread.
    EXPECT_TRUE(platform.errors.empty()); // shown by the main thread
    EXPECT_EQ(platform.runPosted(), 1);
    ASSERT_EQ(platform.errors.size(), 1u);
    EXPECT_EQ(platform.errors[0].text, "Unrecognized irradiance map format.");
    EXPECT_EQ(platform.errors[0].caption, "Irradiance map viewer");
    EXPECT_EQ(platform.errors[0].detail, "lumascope: cannot load \"" + session.fileName +
                                             "\": cannot open it: no such file\n");
    EXPECT_TRUE(platform.messages.empty());
    // With no samples the fit falls back to fixed values: far distance 1000 and eye y -200.
    EXPECT_EQ(fit.farDistance, 1000.0f);
    EXPECT_EQ(fit.pose.eye.y, -200.0f);
}

// Memory that runs out in the display thread, while loading the named file or while indexing
// the samples the command line gathered: the memory's message is posted, the thread goes on.
TEST_F(DisplayThreadTest, AMapThatDoesNotFitPostsTheMemoryMessage) {
    if (!qktest::memoryLimitsWork())
        GTEST_SKIP() << "sanitizers cannot run under an address-space limit";
    const std::string big = dir.file("big.qnmap");
    // At 84 bytes a record, 1500000 samples make the 126 MB.
    qktest::writeSparseMapFile(big, 1500000); // 126 MB of samples
    ViewerSession gathered;
    // With loadFlag 0, prepareMap indexes the samples already in gathered.map instead of reading a
    // file.
    gathered.loadFlag = 0;
    gathered.map = QUtils::newDefaultIrradianceMap();
    for (int i = 0; i < 400000; ++i) {
        IrradianceSample s{};
        s.position[0] = static_cast<float>(i);
        gathered.map->addSample(&s);
    }
    session.setFileName(big);
    // The lambda returns 0 when both cases post the memory message, 1 when the file case fails and
    // 2 when the gathered case fails.
    EXPECT_UNDER_MEMORY_LIMIT(size_t{64} << 20, [&] {
        DisplayThread::prepareMap(session, platform);
        platform.runPosted();
        bool good = platform.errors.size() == 1 &&
                    platform.errors[0].text == "Not enough memory for the irradiance map." &&
                    platform.errors[0].detail.rfind(
                        "lumascope: cannot load \"" + big + "\": not enough memory: ", 0) == 0;
        if (!good)
            return 1;
        // Clearing the first map frees its memory, so the second case starts again under the same
        // limit.
        session.map->clear(); // the memory for the next case
        platform.errors.clear();
        gathered.fileName = "gathered";
        DisplayThread::prepareMap(gathered, platform);
        platform.runPosted();
        // The failed indexing must still leave all 400000 gathered samples in the map.
        good = platform.errors.size() == 1 &&
               platform.errors[0].text == "Not enough memory for the irradiance map." &&
               platform.errors[0].detail.rfind(
                   "lumascope: cannot index the samples of \"gathered\": not enough memory: ", 0) ==
                   0 &&
               gathered.map->enumerate(0, nullptr) == 400000;
        if (!good)
            std::fprintf(stderr, "%s\n",
                         platform.errors.empty() ? "no message"
                                                 : platform.errors[0].detail.c_str());
        return good ? 0 : 2;
    });
    QUtils::deleteDefaultIrradianceMap(gathered.map);
}

TEST_F(DisplayThreadTest, TruncatedFileKeepsWhatWasReadAndReportsIt) {
    std::string bytes = test::mapFileBytes({{0, 0, 0}, {1, 1, 1}, {5, 5, 5}});
    // Cutting 10 bytes off the end breaks only the third 84-byte record, so the first two are kept
    // and the third is reported.
    bytes.resize(bytes.size() - 10);
    session.setFileName(writeMap("cut.qnmap", bytes));
    DisplayThread::prepareMap(session, platform);
    EXPECT_EQ(session.map->enumerate(0, nullptr), 2);
    EXPECT_EQ(platform.runPosted(), 1);
    ASSERT_EQ(platform.errors.size(), 1u);
    EXPECT_NE(platform.errors[0].detail.find("record 3 of 3 is truncated"), std::string::npos)
        << platform.errors[0].detail;
}

TEST_F(DisplayThreadTest, MergedMapIsBuiltNotLoaded) {
    session.map = QUtils::newDefaultIrradianceMap();
    for (float x : {0.0f, 1.0f, 3.0f}) {
        IrradianceSample s{};
        s.position[0] = x;
        s.normal[2] = 1.0f;
        s.radius = 123.0f;
        session.map->addSample(&s);
    }
    session.loadFlag = 0;
    // The named file does not exist, but with loadFlag 0 it is never opened, so no error is
    // posted.
    session.setFileName(dir.file("never-read.qnmap"));
    DisplayThread::prepareMap(session, platform);
    EXPECT_EQ(session.map->enumerate(0, nullptr), 3);
    EXPECT_EQ(platform.runPosted(), 0);
    // The build's neighbour pass (mode 2) gave new radii.
    struct Radius : IrradianceSampleCallback {
        int visit(IrradianceSample* s) override {
            changed = changed || s->radius != 123.0f;
            return 1;
        }
        bool changed = false;
    } radius;
    // The visitor sets changed when any sample's radius is no longer 123.
    session.map->enumerate(0, &radius);
    EXPECT_TRUE(radius.changed);
}

TEST_F(DisplayThreadTest, ThreadHandsOverTheViewThenDeletesTheMapOnQuit) {
    session.setFileName(writeMap("a.qnmap", test::mapFileBytes({{0, 0, 0}, {2, 2, 0}})));
    FakePainter painter;
    ViewerController controller(session, platform, painter);
    DisplayThread thread(session, platform, controller);
    thread.start();
    // Polls up to 1000 times with 5 ms waits, about 5 s in all, running posted tasks between waits
    // as the main thread's loop would.
    for (int i = 0; i < 1000 && !controller.viewReady(); ++i) {
        platform.runPosted();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(controller.viewReady());
    EXPECT_NEAR(controller.pose().target.x, 1.0f, 1e-5f);
    EXPECT_NEAR(painter.farDistance, 11.3137f, 1e-3f);
    EXPECT_NE(session.map, nullptr);
    thread.postQuit();
    // After postQuit the thread must end within the 10000 limit given to waitForEnd.
    EXPECT_TRUE(thread.waitForEnd(10000));
    // The thread deleted the map on its way out and set the session's pointer to null.
    EXPECT_EQ(session.map, nullptr);
}

TEST_F(DisplayThreadTest, QuitSentBeforeTheThreadWaitsIsNotLost) {
    session.setFileName(dir.file("missing.qnmap"));
    FakePainter painter;
    ViewerController controller(session, platform, painter);
    DisplayThread thread(session, platform, controller);
    // The quit is posted before start; the thread must still see it and end, here after a failed
    // load.
    thread.postQuit();
    thread.start();
    EXPECT_TRUE(thread.waitForEnd(10000));
    EXPECT_EQ(session.map, nullptr);
}

} // namespace
} // namespace lumascope
