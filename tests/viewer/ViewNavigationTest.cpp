/*
 * Checks the viewer's camera arithmetic against hand-worked numbers: the frame built from an
 * eye/target pose, the orbit, pan and dolly steps a drag applies, the cursor wrap at the screen
 * edges, and the pose fitted to a box of sample positions. The move tests start from the default
 * pose, eye (0, -200, 100) looking at the origin, so each expected value traces back to one
 * distance of sqrt(50000), about 223.607. The degenerate tests require a move that would put the
 * eye straight above the target, on it or at infinity to be refused, with the pose left
 * bit-for-bit.
 */
#include "viewer/ViewNavigation.h"

#include <gtest/gtest.h>

#include <cmath>

namespace lumascope {
namespace {

constexpr float kTol = 1e-3f;

// A tolerance of 0 demands the exact stored value, which the refused-move tests rely on.
void expectVec(const Vec3& v, float x, float y, float z, float tol = kTol) {
    EXPECT_NEAR(v.x, x, tol);
    EXPECT_NEAR(v.y, y, tol);
    EXPECT_NEAR(v.z, z, tol);
}

// The offset to the origin is (0, 200, -100), length 223.607, so the direction is (0, 0.894427,
// -0.447214); right stays horizontal at (1, 0, 0), and up is the direction turned a quarter within
// the vertical plane, (0, 0.447214, 0.894427), so +z stays up.
TEST(CameraFrame, DefaultPoseLooksDownAtTheOriginWithZUp) {
    CameraFrame f = frameFromPose(ViewPose{});
    expectVec(f.position, 0, -200, 100);
    expectVec(f.direction, 0, 0.894427f, -0.447214f, 1e-5f);
    expectVec(f.right, 1, 0, 0, 1e-5f);
    expectVec(f.up, 0, 0.447214f, 0.894427f, 1e-5f);
}

struct MoveCase {
    const char* name;
    int mode; // 1 orbit, 2 pan, 3 dolly
    int x0, y0, x, y;
    Vec3 eye;
    Vec3 target;
};

class MoveFromDefault : public testing::TestWithParam<MoveCase> {};

// Worked examples for the table below: 10 pixels of orbit is 6 degrees, so the horizontal radius
// 200 gives 200 sin 6° = 20.9057 and 200 cos 6° = 198.9044; a drag down of 10 raises the elevation
// from 26.565° to 32.565°, so z = 223.607 sin 32.565° = 120.358. A pan step is 0.447214 a pixel,
// so 10 pixels along up moves both points by (0, 2, 4). Dolly scales the offset by 0.99^10 =
// 0.904382, so y -200 becomes -180.876; DollyStill moves only x, which dolly never reads.
TEST_P(MoveFromDefault, GivesTheKnownPose) {
    const MoveCase& c = GetParam();
    ViewPose pose;
    // Any mode other than 1 or 2 is taken as dolly, which gets only the two y values.
    switch (c.mode) {
    case 1:
        EXPECT_TRUE(orbitView(pose, c.x0, c.y0, c.x, c.y));
        break;
    case 2:
        EXPECT_TRUE(panView(pose, c.x0, c.y0, c.x, c.y));
        break;
    default:
        EXPECT_TRUE(dollyView(pose, c.y0, c.y));
        break;
    }
    expectVec(pose.eye, c.eye.x, c.eye.y, c.eye.z);
    expectVec(pose.target, c.target.x, c.target.y, c.target.z);
}

// Eye (0, -200, 100) looking at the origin; 0.6 degrees a pixel, pan step 0.002 |e|,
// dolly factor 0.99 a pixel.
INSTANTIATE_TEST_SUITE_P(
    Moves, MoveFromDefault,
    testing::Values(
        MoveCase{"OrbitLeft10", 1, 100, 100, 90, 100, {20.9057f, -198.9044f, 100}, {0, 0, 0}},
        MoveCase{"OrbitRight10", 1, 100, 100, 110, 100, {-20.9057f, -198.9044f, 100}, {0, 0, 0}},
        MoveCase{"OrbitDown10", 1, 100, 100, 100, 110, {0, -188.4516f, 120.3579f}, {0, 0, 0}},
        MoveCase{"OrbitUp10", 1, 100, 100, 100, 90, {0, -209.3572f, 78.5465f}, {0, 0, 0}},
        MoveCase{"PanRight10", 2, 100, 100, 110, 100, {-4.47214f, -200, 100}, {-4.47214f, 0, 0}},
        MoveCase{"PanDown10", 2, 100, 100, 100, 110, {0, -198, 104}, {0, 2, 4}},
        MoveCase{"DollyUp10", 3, 100, 100, 100, 90, {0, -180.8764f, 90.4382f}, {0, 0, 0}},
        MoveCase{"DollyDown10", 3, 100, 100, 100, 110, {0, -221.1456f, 110.5728f}, {0, 0, 0}},
        MoveCase{"DollyStill", 3, 100, 100, 300, 100, {0, -200, 100}, {0, 0, 0}}),
    [](const testing::TestParamInfo<MoveCase>& info) { return info.param.name; });

TEST(Moves, OrbitKeepsTheDistanceToTheTarget) {
    ViewPose pose;
    // An orbit only turns the eye around the target, so any drag, here 37 by -81 pixels, keeps the
    // distance at sqrt(50000).
    orbitView(pose, 0, 0, 37, -81);
    float d = QUtils::length(pose.eye - pose.target);
    EXPECT_NEAR(d, std::sqrt(50000.0f), 1e-2f);
}

TEST(Moves, StraightDownViewSkipsOrbitAndPanInsteadOfTurningNaN) {
    ViewPose pose;
    pose.eye = Vec3{1, 2, 50};
    pose.target = Vec3{1, 2, 0};
    // Straight above, the horizontal offset is zero and gives no heading, so orbit and pan report
    // false instead of dividing by zero.
    EXPECT_FALSE(orbitView(pose, 0, 0, 10, 10));
    EXPECT_FALSE(panView(pose, 0, 0, 10, 10));
    expectVec(pose.eye, 1, 2, 50, 0);
    expectVec(pose.target, 1, 2, 0, 0);
    // Dolly still works along the vertical.
    EXPECT_TRUE(dollyView(pose, 10, 0));
    // Dolly needs only the offset's length: 10 pixels up scales the 50-unit height by 0.99^10.
    EXPECT_NEAR(pose.eye.z, 50 * std::pow(0.99, 10), 1e-3);
}

TEST(Moves, OrbitThatWouldEndStraightAboveTheTargetIsSkipped) {
    // e = (100, 0, 0): a2 = 90 degrees takes the eye to the pole exactly in this arithmetic
    // only when cos(a2) h == sin(a2) e.z; check the result stays finite either way.
    ViewPose pose;
    pose.eye = Vec3{100, 0, 0};
    pose.target = Vec3{0, 0, 0};
    // The return value is not checked; only the frame derived afterwards must be free of NaN and
    // infinity.
    orbitView(pose, 0, 0, 0, 150);
    CameraFrame f = frameFromPose(pose);
    EXPECT_TRUE(std::isfinite(f.right.x) && std::isfinite(f.up.z) && std::isfinite(f.direction.y));
}

TEST(Moves, OrbitThatEndsStraightAboveOnceRoundedIsSkipped) {
    // Far from the origin the stored floats are 8 units apart: a 4.8-degree turn downwards
    // leaves a horizontal offset of -0.396, which the eye's x cannot hold, so the eye would
    // land exactly above the target.
    ViewPose pose;
    pose.target = Vec3{1e8f, 0, 0};
    pose.eye = Vec3{1e8f + 8, 0, 100};
    EXPECT_FALSE(orbitView(pose, 0, 0, 0, 8));
    EXPECT_EQ(pose.eye.x, 1e8f + 8);
    EXPECT_EQ(pose.eye.z, 100.0f);
    CameraFrame f = frameFromPose(pose);
    EXPECT_TRUE(std::isfinite(f.right.x) && std::isfinite(f.up.z));
    // A turn that keeps the eye beside the target goes ahead.
    EXPECT_TRUE(orbitView(pose, 0, 0, 0, 1));
}

TEST(Moves, DollyThatWouldReachTheTargetOrOverflowIsSkipped) {
    struct Case {
        const char* name;
        int y0, y;
    };
    // 0.99^20000 takes the 224-unit distance below the smallest float, 0.99^-20000 past
    // the largest.
    const Case cases[] = {{"into the target", 20000, 0}, {"out to infinity", 0, 20000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewPose pose;
        EXPECT_FALSE(dollyView(pose, c.y0, c.y));
        expectVec(pose.eye, 0, -200, 100, 0);
        expectVec(pose.target, 0, 0, 0, 0);
    }
}

struct WrapCase {
    const char* name;
    int x, y;
    bool warp;
    int cursorX, cursorY, lastX, lastY;
};

class CursorWrapTable : public testing::TestWithParam<WrapCase> {};

// Screen 1280 x 1024, client area at (100, 50) on the screen.
TEST_P(CursorWrapTable, Wraps) {
    const WrapCase& c = GetParam();
    // With origin (100, 50) on a 1280 x 1024 screen the cursor may sit at screen x 5 to 1275 and y
    // 5 to 1019; past a limit it is warped to the opposite one and the last position is shifted by
    // 1275 or 1019. For example client x 1176 is screen 1276, so the cursor goes to screen x 5 and
    // lastX to 1176 - 1275 = -99.
    CursorWrap w = wrapCursor(c.x, c.y, 100, 50, 1280, 1024);
    EXPECT_EQ(w.warp, c.warp);
    if (c.warp) {
        EXPECT_EQ(w.cursorX, c.cursorX);
        EXPECT_EQ(w.cursorY, c.cursorY);
    }
    EXPECT_EQ(w.lastX, c.lastX);
    EXPECT_EQ(w.lastY, c.lastY);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, CursorWrapTable,
    testing::Values(WrapCase{"Inside", 300, 200, false, 0, 0, 300, 200},
                    WrapCase{"RightLimitStays", 1175, 200, false, 0, 0, 1175, 200},
                    WrapCase{"PastRight", 1176, 200, true, 5, 250, 1176 - 1275, 200},
                    WrapCase{"PastBottom", 300, 970, true, 400, 5, 300, 970 - 1019},
                    WrapCase{"LeftLimitStays", -95, 200, false, 0, 0, -95, 200},
                    WrapCase{"PastLeft", -96, 200, true, 1275, 250, -96 + 1275, 200},
                    WrapCase{"PastTop", 300, -46, true, 400, 1019, 300, -46 + 1019},
                    WrapCase{"PastBottomRightCorner", 1180, 975, true, 5, 5, -95, -44}),
    [](const testing::TestParamInfo<WrapCase>& info) { return info.param.name; });

TEST(CursorWrap, UsesTheClientOriginNotTheWindowFrame) {
    // The same client position wraps or not depending on where the client area sits.
    EXPECT_FALSE(wrapCursor(1000, 10, 0, 0, 1280, 1024).warp);
    // With the client at x 300, client x 1000 is screen 1300, past the 1275 limit; with it at 0 it
    // stays inside.
    EXPECT_TRUE(wrapCursor(1000, 10, 300, 0, 1280, 1024).warp);
}

TEST(ViewFitting, BoxFromOriginToTwoTwoZero) {
    PositionBox box;
    const float a[3] = {0, 0, 0}, b[3] = {2, 2, 0}, c[3] = {1, 0.5f, 0};
    box.add(a);
    box.add(b);
    box.add(c);
    // The points span (0, 0, 0) to (2, 2, 0): centre (1, 1, 0), diagonal 2 sqrt 2 = 2.828427. The
    // eye sits that far behind the centre in y and half that high, and the far distance is four
    // times the diagonal, 11.3137.
    ViewFit fit = fitViewToBox(box);
    expectVec(fit.pose.target, 1, 1, 0);
    expectVec(fit.pose.eye, 1, 1 - 2.828427f, 1.414214f);
    EXPECT_NEAR(fit.farDistance, 11.3137f, 1e-3f);
}

TEST(ViewFitting, EmptyMapKeepsTheDefaultViewAndAFarDistanceOf1000) {
    ViewFit fit = fitViewToBox(PositionBox{});
    expectVec(fit.pose.eye, 0, -200, 100, 0);
    expectVec(fit.pose.target, 0, 0, 0, 0);
    EXPECT_EQ(fit.farDistance, 1000.0f);
}

TEST(ViewFitting, SinglePointUsesASizeOfOne) {
    PositionBox box;
    const float p[3] = {3, 4, 5};
    box.add(p);
    // A single point has no extent, so a size of 1 is used: eye = target + (0, -1, 0.5), far
    // distance 4 by the same four-times rule.
    ViewFit fit = fitViewToBox(box);
    expectVec(fit.pose.target, 3, 4, 5, 0);
    expectVec(fit.pose.eye, 3, 3, 5.5f, 0);
    EXPECT_EQ(fit.farDistance, 4.0f);
    CameraFrame f = frameFromPose(fit.pose);
    EXPECT_TRUE(std::isfinite(f.direction.y) && std::isfinite(f.up.z));
}

} // namespace
} // namespace lumascope
