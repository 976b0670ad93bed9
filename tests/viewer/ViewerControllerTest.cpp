/*
 * Drives the viewer controller through window events and menu commands with a fake platform and
 * painter, and checks what it hands back: camera setup, redraws, cursor warps, dialogs, titles,
 * messages and errors. Each test gets a fresh session holding a default irradiance map and a
 * controller that has already run onCreate. Mouse moves and map commands have no effect until
 * onViewReady hands over a fitted view, which makeReady does with a default fit. The file commands
 * read and write real map files in a temporary folder, and two tests run Open and Merge under an
 * address-space limit to reach the out-of-memory paths.
 */
#include "viewer/ViewerController.h"

#include <gtest/gtest.h>

#include <cmath>

#include "FakeViewer.h"
#include "MemoryLimit.h"
#include "TempDir.h"
#include "viewer/DialogStart.h"
#include "viewer/ViewerMenu.h"

namespace lumascope {
namespace {

using test::FakePainter;
using test::FakePlatform;
using test::TestSample;

class ControllerTest : public testing::Test {
protected:
    // Session, platform and painter are declared before the controller, so they are constructed
    // before it and destroyed after it.
    ControllerTest() : controller(session, platform, painter) {
        session.map = QUtils::newDefaultIrradianceMap();
        controller.onCreate();
    }
    // Deletes whatever session.map points to at the end, so after an Open it frees the map that
    // was swapped in.
    ~ControllerTest() override { QUtils::deleteDefaultIrradianceMap(session.map); }

    // The display thread's hand-over with the default view.
    void makeReady() { controller.onViewReady(ViewFit{}); }

    // Writes a map file with the given samples into the temporary folder and returns its path,
    // ready to give as a dialog answer.
    std::string writeMap(const std::string& name, const std::vector<TestSample>& samples) {
        std::string path = dir.file(name);
        qktest::writeFile(path, test::mapFileBytes(samples));
        return path;
    }

    qktest::TempDir dir;
    ViewerSession session;
    FakePlatform platform;
    FakePainter painter;
    ViewerController controller;
};

TEST_F(ControllerTest, CreateGivesThePainterTheCameraAndAGreyBackground) {
    EXPECT_EQ(painter.camera, &controller.camera());
    EXPECT_EQ(painter.clear, (std::vector<float>{0.25f, 0.25f, 0.25f}));
    EXPECT_EQ(controller.mouseDepth(), 0);
}

TEST_F(ControllerTest, PaintLeavesTheMapAloneUntilTheViewIsHandedOver) {
    controller.onPaint();
    makeReady();
    controller.onPaint();
    ASSERT_EQ(painter.paints.size(), 2u);
    // The first paint, before the hand-over, passes a null map; the second passes the session's
    // map.
    EXPECT_EQ(painter.paints[0], nullptr);
    EXPECT_EQ(painter.paints[1], session.map);
}

TEST_F(ControllerTest, ViewReadySetsViewFarDistanceAndCameraThenInvalidates) {
    ViewFit fit;
    fit.pose.target = Vec3{1, 1, 0};
    fit.pose.eye = Vec3{1, 1 - 2.828427f, 1.414214f};
    fit.farDistance = 11.3137f;
    controller.onViewReady(fit);
    EXPECT_TRUE(controller.viewReady());
    EXPECT_EQ(painter.farDistance, 11.3137f);
    EXPECT_EQ(platform.invalidates, 1);
    const QUtils::PinholeCamera& c = controller.camera();
    EXPECT_FLOAT_EQ(c.position.y, 1 - 2.828427f);
    // The fitted eye lies in the same (0, -2, 1) direction from its target as the default pose, so
    // the direction matches the default frame.
    EXPECT_NEAR(c.direction.y, 0.894427f, 1e-5f);
    EXPECT_NEAR(c.direction.z, -0.447214f, 1e-5f);
    EXPECT_EQ(c.imageWidth, 640.0f);
    EXPECT_EQ(c.imageHeight, 400.0f);
    // A 45-degree field over 640 pixels: 2 tan(22.5°) = 0.828427, divided by 640, is 0.0012944 a
    // pixel; the vertical scale has the opposite sign.
    EXPECT_FLOAT_EQ(c.horizontalScale, 2 * std::tan(0.7853982f / 2) / 640);
    EXPECT_FLOAT_EQ(c.verticalScale, -c.horizontalScale);
    EXPECT_EQ(c.lensRadius, 0.0f);
    EXPECT_EQ(c.focusDistance, 1.0f);
    EXPECT_EQ(c.lensExponent, 1.0f);
    EXPECT_EQ(c.bladeCount, 6);
    EXPECT_EQ(c.apertureAnisotropy, 0.0f);
}

struct PressCase {
    MouseButton button;
    bool shift;
    int mode;
};

TEST_F(ControllerTest, ButtonAndShiftChooseTheMode) {
    const PressCase cases[] = {
        {MouseButton::Left, false, kModeOrbit},  {MouseButton::Left, true, kModePan},
        {MouseButton::Middle, false, kModePan},  {MouseButton::Middle, true, kModePan},
        {MouseButton::Right, false, kModeDolly}, {MouseButton::Right, true, kModeDolly}};
    for (const PressCase& c : cases) {
        // Each case starts at depth 0 because the previous case's release ended its mode.
        controller.onButtonDown(c.button, c.shift, 10, 20);
        EXPECT_EQ(controller.mouseMode(), c.mode);
        EXPECT_EQ(controller.mouseDepth(), 1);
        // A second button while busy is ignored.
        controller.onButtonDown(MouseButton::Right, false, 0, 0);
        EXPECT_EQ(controller.mouseMode(), c.mode);
        EXPECT_EQ(controller.mouseDepth(), 1);
        // Every mode ends with one of its own buttons.
        controller.onButtonUp(c.button);
        EXPECT_EQ(controller.mouseDepth(), 0);
    }
}

TEST_F(ControllerTest, OnlyTheModesOwnButtonReleaseEndsIt) {
    struct ReleaseCase {
        MouseButton press;
        bool shift;
        MouseButton release;
        bool ends;
    };
    // Pan ends on a left or a middle release, whichever button began it; orbit ends only on left
    // and dolly only on right.
    const ReleaseCase cases[] = {
        {MouseButton::Left, false, MouseButton::Left, true},
        {MouseButton::Left, false, MouseButton::Middle, false},
        {MouseButton::Left, false, MouseButton::Right, false}, // right release during orbit
        {MouseButton::Left, true, MouseButton::Left, true},
        {MouseButton::Left, true, MouseButton::Middle, true}, // middle ends a shift-left pan
        {MouseButton::Left, true, MouseButton::Right, false},
        {MouseButton::Middle, false, MouseButton::Left, true},
        {MouseButton::Middle, false, MouseButton::Right, false},
        {MouseButton::Right, false, MouseButton::Left, false},
        {MouseButton::Right, false, MouseButton::Middle, false},
        {MouseButton::Right, false, MouseButton::Right, true},
    };
    for (const ReleaseCase& c : cases) {
        controller.onButtonDown(c.press, c.shift, 0, 0);
        int mode = controller.mouseMode();
        controller.onButtonUp(c.release);
        EXPECT_EQ(controller.mouseDepth(), c.ends ? 0 : 1);
        EXPECT_EQ(controller.mouseMode(), c.ends ? kModeNone : mode);
        // Releases the pressed button until the mode ends, so the next case starts at rest.
        while (controller.mouseDepth() > 0)
            controller.onButtonUp(c.press);
    }
    // Releases at rest never go below the bottom entry.
    controller.onButtonUp(MouseButton::Left);
    controller.onButtonUp(MouseButton::Right);
    EXPECT_EQ(controller.mouseDepth(), 0);
    EXPECT_EQ(controller.mouseMode(), kModeNone);
}

TEST_F(ControllerTest, OrbitDragMovesTheEyeAndRedraws) {
    makeReady();
    controller.onButtonDown(MouseButton::Left, false, 100, 100);
    // A drag 10 pixels to the left, as in OrbitLeft10: the eye turns 6 degrees to x 20.9057.
    controller.onMouseMove(90, 100);
    EXPECT_NEAR(controller.pose().eye.x, 20.9057f, 1e-3f);
    EXPECT_NEAR(controller.pose().eye.y, -198.9044f, 1e-3f);
    EXPECT_NEAR(controller.camera().position.x, 20.9057f, 1e-3f);
    // A drag redraws at once through a draw call rather than an invalidate, and a move inside the
    // wrap limits warps nothing.
    EXPECT_EQ(platform.draws, 1);
    EXPECT_TRUE(platform.warps.empty());
    // The next move starts from the stored position: back to 100 undoes the turn.
    controller.onMouseMove(100, 100);
    EXPECT_NEAR(controller.pose().eye.x, 0.0f, 1e-3f);
    EXPECT_NEAR(controller.pose().eye.y, -200.0f, 1e-3f);
}

TEST_F(ControllerTest, PanAndDollyDragsThroughTheController) {
    makeReady();
    controller.onButtonDown(MouseButton::Middle, false, 100, 100);
    // A pan 10 pixels down moves the target by (0, 2, 4), as in PanDown10.
    controller.onMouseMove(100, 110);
    EXPECT_NEAR(controller.pose().target.y, 2.0f, 1e-3f);
    EXPECT_NEAR(controller.pose().target.z, 4.0f, 1e-3f);
    controller.onButtonUp(MouseButton::Middle);

    controller.onButtonDown(MouseButton::Right, false, 50, 50);
    // Dolly reads only y: 50 to 40 is 10 pixels up, so the distance shrinks by 0.99^10 and the 30
    // pixels of x count for nothing.
    controller.onMouseMove(80, 40);
    Vec3 e = controller.pose().eye - controller.pose().target;
    EXPECT_NEAR(QUtils::length(e), std::sqrt(50000.0f) * std::pow(0.99f, 10.0f), 1e-2f);
}

TEST_F(ControllerTest, MovesAtRestOrBeforeTheHandOverChangeNothing) {
    // A move with no button down does nothing; a drag before the hand-over must not move the eye
    // or draw either.
    controller.onMouseMove(5, 5);
    controller.onButtonDown(MouseButton::Left, false, 100, 100);
    controller.onMouseMove(10, 10);
    EXPECT_EQ(controller.pose().eye.x, 0.0f);
    EXPECT_EQ(controller.pose().eye.y, -200.0f);
    EXPECT_EQ(platform.draws, 0);
}

TEST_F(ControllerTest, DragPastTheRightEdgeWrapsAndContinuesFromTheLeft) {
    makeReady();
    // Client area at (100, 50) on a 1280 x 1024 screen.
    controller.onButtonDown(MouseButton::Left, false, 1170, 300);
    // Client x 1176 is screen 1276, one past the right limit 1275, so the cursor goes to screen
    // (5, 350), the y being client 300 plus the origin's 50.
    controller.onMouseMove(1176, 300); // screen x 1276
    ASSERT_EQ(platform.warps.size(), 1u);
    EXPECT_EQ(platform.warps[0], std::make_pair(5, 350));
    ViewPose afterWrap = controller.pose();
    // The cursor now reports client x 5 - 100 = -95; the last x was moved by 1275 to
    // 1176 - 1275 = -99, so the orbit goes on by 4 pixels instead of jumping back.
    controller.onMouseMove(-95, 300);
    ViewPose expected = afterWrap;
    // Replays the orbit the controller should make, from the shifted last position to the reported
    // one.
    orbitView(expected, -99, 300, -95, 300);
    EXPECT_NEAR(controller.pose().eye.x, expected.eye.x, 1e-4f);
    EXPECT_NEAR(controller.pose().eye.y, expected.eye.y, 1e-4f);
}

TEST_F(ControllerTest, ResizeUpdatesCameraAndPainterAndDrawsAtOnce) {
    makeReady();
    controller.onResize(800, 600);
    EXPECT_EQ(controller.clientWidth(), 800);
    EXPECT_EQ(controller.camera().imageWidth, 800.0f);
    EXPECT_EQ(controller.camera().imageHeight, 600.0f);
    // 0.828427 spread over 800 pixels is 0.0010355 a pixel.
    EXPECT_FLOAT_EQ(controller.camera().horizontalScale, 2 * std::tan(0.7853982f / 2) / 800);
    ASSERT_EQ(painter.sizes.size(), 1u);
    EXPECT_EQ(painter.sizes[0], std::make_pair(800, 600));
    EXPECT_EQ(platform.draws, 1);
    // Resizing to the same size again brings no second painter resize and no second draw.
    controller.onResize(800, 600);
    EXPECT_EQ(painter.sizes.size(), 1u);
    EXPECT_EQ(platform.draws, 1);
    // A window shrunk to nothing keeps a finite camera.
    controller.onResize(0, 0);
    EXPECT_TRUE(std::isfinite(controller.camera().horizontalScale));
}

TEST_F(ControllerTest, DestroyAndExitEndTheLoopWithZero) {
    controller.onDestroy();
    controller.onCommand(kMenuExit);
    EXPECT_EQ(platform.quitCodes, (std::vector<int>{0, 0}));
}

TEST_F(ControllerTest, AboutBox) {
    controller.onCommand(kMenuAbout);
    ASSERT_EQ(platform.messages.size(), 1u);
    EXPECT_EQ(platform.messages[0].first,
              "Irradiance map viewer version 0.06\nLast updated Jul 28 2007");
    EXPECT_EQ(platform.messages[0].second, "About Irradiance map viewer");
}

TEST_F(ControllerTest, PropertiesReportsCountAndSampleSize) {
    makeReady();
    controller.onCommand(kMenuProperties);
    IrradianceSample s{};
    for (int i = 0; i < 3; ++i)
        session.map->addSample(&s);
    controller.onCommand(kMenuProperties);
    ASSERT_EQ(platform.messages.size(), 2u);
    // 84 bytes a sample in both reports; the count follows the samples added straight to the map
    // between the two commands.
    EXPECT_EQ(platform.messages[0].first, "Number of samples: 0\nSample size (bytes): 84");
    EXPECT_EQ(platform.messages[0].second, "Irradiance map properties");
    EXPECT_EQ(platform.messages[1].first, "Number of samples: 3\nSample size (bytes): 84");
}

TEST_F(ControllerTest, MapCommandsWaitForTheHandOver) {
    for (int id : {kMenuOpen, kMenuSave, kMenuMerge, kMenuProperties})
        controller.onCommand(id);
    EXPECT_TRUE(platform.dialogs.empty());
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_TRUE(platform.errors.empty());
}

TEST_F(ControllerTest, OpenAsksWithTheLoadDialogAndLoadsTheFile) {
    makeReady();
    session.setFileName("start.qnmap");
    std::string path = writeMap("a.qnmap", {{0, 0, 0}, {1, 0, 0}});
    platform.answerDialog(path);
    controller.onCommand(kMenuOpen);
    ASSERT_EQ(platform.dialogs.size(), 1u);
    const FakePlatform::Dialog& d = platform.dialogs[0];
    EXPECT_FALSE(d.save);
    // The dialog starts from the session's current file name.
    EXPECT_EQ(d.startName, "start.qnmap");
    EXPECT_EQ(d.request.title, "Choose irradiance map file to load");
    ASSERT_EQ(d.request.filters.size(), 2u);
    EXPECT_EQ(d.request.filters[0],
              std::make_pair(std::string("Irradiance map (*.qnmap)"), std::string("*.qnmap")));
    EXPECT_EQ(d.request.filters[1],
              std::make_pair(std::string("All files(*.*)"), std::string("*.*")));
    EXPECT_EQ(d.request.defaultExtension, "qnmap");
    EXPECT_TRUE(d.request.mustExist);
    EXPECT_TRUE(d.request.hasOwner);

    EXPECT_EQ(session.fileName, path);
    ASSERT_EQ(platform.titles.size(), 1u);
    EXPECT_EQ(platform.titles[0], "Irradiance map viewer: " + path);
    // enumerate with a null callback serves here as a count of the map's samples, the file's two.
    EXPECT_EQ(session.map->enumerate(0, nullptr), 2);
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_EQ(platform.invalidates, 2); // the hand-over and the open
}

TEST_F(ControllerTest, OpenCancelledChangesNothing) {
    makeReady();
    // A dialog answered with no path: no title is set and no invalidate is added to the
    // hand-over's.
    platform.answerDialog(std::nullopt);
    controller.onCommand(kMenuOpen);
    EXPECT_EQ(platform.dialogs.size(), 1u);
    EXPECT_TRUE(platform.titles.empty());
    EXPECT_EQ(platform.invalidates, 1);
}

// A failed Open leaves the map on show, its name and the title as they were, whether nothing,
// a part or a file of another kind was read.
TEST_F(ControllerTest, FailedOpenKeepsTheMapAndTheTitle) {
    // A complete three-sample file; the truncated case drops its last 30 bytes, which cuts the
    // third record.
    const std::string whole = test::mapFileBytes({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"random bytes", "not a map at all", "unknown version"},
        {"truncated", whole.substr(0, whole.size() - 30), "record 3 of 3 is truncated"},
        {"missing", "", "no such file"},
    };
    makeReady();
    session.setFileName("shown.qnmap");
    IrradianceMap* shown = session.map;
    IrradianceSample s{};
    shown->addSample(&s);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path = dir.file(std::string(c.name) + ".qnmap");
        // The missing case writes nothing, so its path names no file.
        if (!c.bytes.empty())
            qktest::writeFile(path, c.bytes);
        // Errors are cleared for each case, so each case must add exactly one.
        platform.errors.clear();
        platform.answerDialog(path);
        controller.onCommand(kMenuOpen);
        ASSERT_EQ(platform.errors.size(), 1u);
        EXPECT_EQ(platform.errors[0].text, "Unrecognized irradiance map format.");
        EXPECT_EQ(platform.errors[0].caption, "Irradiance map viewer");
        // rfind at position 0 checks that the detail starts with this prefix; the reason may
        // appear anywhere after it.
        EXPECT_EQ(platform.errors[0].detail.rfind("lumascope: cannot load \"" + path + "\": ", 0),
                  0u)
            << platform.errors[0].detail;
        EXPECT_NE(platform.errors[0].detail.find(c.reason), std::string::npos);
        EXPECT_EQ(session.map, shown);
        EXPECT_EQ(session.map->enumerate(0, nullptr), 1);
        EXPECT_EQ(session.fileName, "shown.qnmap");
        EXPECT_TRUE(platform.titles.empty());
        EXPECT_TRUE(platform.messages.empty());
    }
}

// Open and Merge of a map that does not fit in memory: the memory's message with the reason,
// and the map on show stays as it was.
TEST_F(ControllerTest, OpenAndMergeOfAMapThatDoesNotFitKeepTheMapOnShow) {
    if (!qktest::memoryLimitsWork())
        GTEST_SKIP() << "sanitizers cannot run under an address-space limit";
    const std::string big = dir.file("big.qnmap");
    // 1.5 million samples of 84 bytes are about 126 MB, nearly twice the 64 MiB limit below, so
    // reading the file must fail for lack of memory.
    qktest::writeSparseMapFile(big, 1500000); // 126 MB of samples
    makeReady();
    session.setFileName("shown.qnmap");
    IrradianceMap* shown = session.map;
    IrradianceSample s{};
    shown->addSample(&s);
    // The checks run inside the limited lambda and are folded into one flag; on the first failure
    // the detail goes to stderr and the lambda returns early, and 0 is returned after both
    // commands behave.
    EXPECT_UNDER_MEMORY_LIMIT(size_t{64} << 20, [&] {
        for (int command : {kMenuOpen, kMenuMerge}) {
            platform.errors.clear();
            platform.answerDialog(big);
            controller.onCommand(command);
            // Only the start of the detail is fixed; the allocator's own text follows the opening
            // parenthesis.
            const std::string detail = "lumascope: cannot load \"" + big +
                                       "\": not enough memory: [_SequenceBlock] Could not "
                                       "allocate memory (";
            const bool good =
                platform.errors.size() == 1 &&
                platform.errors[0].text == "Not enough memory for the irradiance map." &&
                platform.errors[0].caption == "Irradiance map viewer" &&
                platform.errors[0].detail.rfind(detail, 0) == 0 && session.map == shown &&
                shown->enumerate(0, nullptr) == 1 && session.fileName == "shown.qnmap";
            if (!good) {
                std::fprintf(stderr, "command %d: %s\n", command,
                             platform.errors.empty() ? "no message"
                                                     : platform.errors[0].detail.c_str());
                return command - kMenuFile;
            }
        }
        return 0;
    });
}

// A merge whose file fits but whose index over all the samples does not: the samples of both
// stay on show (without their tree) and the memory's message says why.
TEST_F(ControllerTest, MergeWithoutMemoryForTheIndexKeepsTheSamples) {
    if (!qktest::memoryLimitsWork())
        GTEST_SKIP() << "sanitizers cannot run under an address-space limit";
    const std::string small = writeMap("small.qnmap", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    makeReady();
    // 400000 samples already on show, so that an index over them and the file's three needs more
    // than the 6 MiB allowed below, while reading the small file fits.
    for (int i = 0; i < 400000; ++i) {
        IrradianceSample s{};
        s.position[0] = static_cast<float>(i);
        session.map->addSample(&s);
    }
    EXPECT_UNDER_MEMORY_LIMIT(size_t{6} << 20, [&] { // the file's block, not the index
        platform.answerDialog(small);
        controller.onCommand(kMenuMerge);
        const bool good =
            platform.errors.size() == 1 &&
            platform.errors[0].text == "Not enough memory for the irradiance map." &&
            platform.errors[0].detail.rfind("lumascope: cannot index the samples of \"" + small +
                                                "\": not enough memory: ",
                                            0) == 0 &&
            session.map->enumerate(0, nullptr) == 400003 && session.fileName == small;
        if (!good)
            std::fprintf(stderr, "%s\n",
                         platform.errors.empty() ? "no message"
                                                 : platform.errors[0].detail.c_str());
        return good ? 0 : 1;
    });
}

TEST_F(ControllerTest, OpenReplacesTheMapWithOneThatIsBuilt) {
    makeReady();
    IrradianceSample s{};
    // A sample already on show; Open replaces the map, so the count is the file's 3, not 4.
    session.map->addSample(&s);
    platform.answerDialog(writeMap("a.qnmap", {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}}));
    controller.onCommand(kMenuOpen);
    ASSERT_EQ(session.map->enumerate(0, nullptr), 3);
    // Built in the viewer's neighbour mode: the file's radius 1 became the neighbours' measure.
    struct FirstRadius : IrradianceSampleCallback {
        int visit(IrradianceSample* sample) override {
            radius = sample->radius;
            return 0;
        }
        float radius = 0;
    } first;
    session.map->enumerate(0, &first);
    EXPECT_NE(first.radius, 1.0f);
    EXPECT_EQ(session.map->getParams()->neighbourMode, 2);
}

TEST_F(ControllerTest, SaveWritesTheMapUnderTheChosenName) {
    makeReady();
    IrradianceSample s{};
    session.map->addSample(&s);
    std::string path = dir.file("out.qnmap");
    platform.answerDialog(path);
    controller.onCommand(kMenuSave);
    ASSERT_EQ(platform.dialogs.size(), 1u);
    EXPECT_TRUE(platform.dialogs[0].save);
    EXPECT_EQ(platform.dialogs[0].request.title, "Choose irradiance map file to save");
    EXPECT_EQ(platform.dialogs[0].request.defaultExtension, "qnmap");
    // A save dialog does not require the file to exist.
    EXPECT_FALSE(platform.dialogs[0].request.mustExist);
    EXPECT_EQ(platform.titles, (std::vector<std::string>{"Irradiance map viewer: " + path}));
    // One 84-byte sample plus 88 more bytes in the written file.
    EXPECT_EQ(qktest::readFile(path).size(), 88u + 84u);
    EXPECT_TRUE(platform.messages.empty());
}

TEST_F(ControllerTest, FailedSaveShowsTheSaveMessageAndKeepsTheTitle) {
    makeReady();
    session.setFileName("shown.qnmap");
    // A path under folders that do not exist inside the temporary folder, so the save must fail.
    const std::string path = dir.file("no/such/folder/out.qnmap");
    platform.answerDialog(path);
    controller.onCommand(kMenuSave);
    ASSERT_EQ(platform.errors.size(), 1u);
    EXPECT_EQ(platform.errors[0].text, "Error saving file.");
    EXPECT_EQ(platform.errors[0].caption, "Irradiance map viewer");
    // The detail is compared whole, closing newline included.
    EXPECT_EQ(platform.errors[0].detail,
              "lumascope: cannot save \"" + path + "\": its folder does not exist\n");
    EXPECT_TRUE(platform.messages.empty());
    EXPECT_TRUE(platform.titles.empty());
    EXPECT_EQ(session.fileName, "shown.qnmap");
}

TEST_F(ControllerTest, MergeAddsTheFilesSamples) {
    makeReady();
    IrradianceSample s{};
    session.map->addSample(&s);
    std::string path = writeMap("b.qnmap", {{0, 0, 0}, {1, 0, 0}, {0, 2, 0}});
    platform.answerDialog(path);
    controller.onCommand(kMenuMerge);
    ASSERT_EQ(platform.dialogs.size(), 1u);
    EXPECT_EQ(platform.dialogs[0].request.title, "Choose irradiance map file to import");
    EXPECT_TRUE(platform.dialogs[0].request.mustExist);
    EXPECT_EQ(platform.titles, (std::vector<std::string>{"Irradiance map viewer: " + path}));
    // The one sample already on show plus the file's three.
    EXPECT_EQ(session.map->enumerate(0, nullptr), 4);
    EXPECT_TRUE(platform.messages.empty());
    // One invalidate from the hand-over and one from the merge.
    EXPECT_EQ(platform.invalidates, 2);
}

TEST_F(ControllerTest, MergeRebuildsTheMapSoItsOwnSamplesGetNewRadii) {
    makeReady();
    IrradianceSample s{};
    s.normal[2] = 1.0f;
    s.radius = 123.0f;
    // The sample already on show has radius 123; rebuilding the map after the merge gives it a new
    // radius along with the file's samples.
    session.map->addSample(&s);
    platform.answerDialog(writeMap("b.qnmap", {{1, 0, 0}, {0, 2, 0}, {3, 3, 0}}));
    controller.onCommand(kMenuMerge);
    struct FirstRadius : IrradianceSampleCallback {
        int visit(IrradianceSample* sample) override {
            radius = sample->radius;
            return 0;
        }
        float radius = 0;
    } first;
    session.map->enumerate(0, &first);
    EXPECT_NE(first.radius, 123.0f);
}

TEST_F(ControllerTest, MergeOfAMissingFileShowsTheFormatMessageAndKeepsTheMap) {
    makeReady();
    IrradianceSample s{};
    session.map->addSample(&s);
    platform.answerDialog(dir.file("missing.qnmap"));
    controller.onCommand(kMenuMerge);
    ASSERT_EQ(platform.errors.size(), 1u);
    EXPECT_EQ(platform.errors[0].text, "Unrecognized irradiance map format.");
    EXPECT_TRUE(platform.titles.empty());
    EXPECT_EQ(session.map->enumerate(0, nullptr), 1);
    // Unlike a cancelled Open, this failed Merge still adds an invalidate to the hand-over's one.
    EXPECT_EQ(platform.invalidates, 2);
}

TEST(ViewerSession, FileNameHoldsAtMost511Characters) {
    ViewerSession session;
    // 600 characters are cut to the first 511.
    session.setFileName(std::string(600, 'n'));
    EXPECT_EQ(session.fileName, std::string(511, 'n'));
}

TEST(DialogStart, ANameWithoutAFolderStartsInTheCurrentFolder) {
    // A name with no folder part is joined to the current folder with one slash, never doubling
    // the root's; an empty name gives the folder with a trailing slash.
    EXPECT_EQ(dialogStartName("", "/home/u/maps"), "/home/u/maps/");
    EXPECT_EQ(dialogStartName("a.qnmap", "/home/u/maps"), "/home/u/maps/a.qnmap");
    EXPECT_EQ(dialogStartName("a.qnmap", "/"), "/a.qnmap");
    // A name with any folder part, absolute or relative, is kept as given, and an empty current
    // folder leaves a bare name unchanged.
    EXPECT_EQ(dialogStartName("/tmp/a.qnmap", "/home/u"), "/tmp/a.qnmap");
    EXPECT_EQ(dialogStartName("sub/a.qnmap", "/home/u"), "sub/a.qnmap");
    EXPECT_EQ(dialogStartName("a.qnmap", ""), "a.qnmap");
}

TEST(WindowTitle, NamesTheFile) {
    EXPECT_EQ(windowTitle("a.qnmap"), "Irradiance map viewer: a.qnmap");
    // The prefix stays even when the name is empty.
    EXPECT_EQ(windowTitle(""), "Irradiance map viewer: ");
}

} // namespace
} // namespace lumascope
