// The recording graphics window: what was drawn, and hit testing against hit regions.
#include <gtest/gtest.h>

#include "standins/host/GraphicsWindow.h"
#include "standins/host/ViewExp.h"

namespace {

TEST(HostGraphicsWindow, RecordsPrimitivesWithTransformAndColour) {
    GraphicsWindow gw;
    // Each world point is moved by +10 in x before it is recorded, as line.world shows below.
    gw.setTransform(TransMatrix(Point3(10, 0, 0)));
    // LINE_COLOR is recorded with the segment and FILL_COLOR with the triangle, as the checks on
    // records 0 and 1 show.
    gw.setColor(LINE_COLOR, 1.0f, 0.5f, 0.0f);
    gw.setColor(FILL_COLOR, Point3(0, 0, 1));
    Point3 seg[2] = {Point3(0, 0, 0), Point3(1, 2, 3)};
    // A count of 1 with two points draws one segment, recorded as a Polyline.
    gw.segment(seg, 1);
    Point3 tri[3] = {Point3(0, 0, 0), Point3(1, 0, 0), Point3(0, 1, 0)};
    Point3 nor[3] = {Point3(0, 0, 1), Point3(0, 0, 1), Point3(0, 0, 1)};
    gw.triangleN(tri, nor, nullptr);
    gw.marker(&seg[1], CIRCLE_MRKR);
    Point3 at(5, 6, 0);
    gw.wText(&at, "QuonFur");
    ASSERT_EQ(gw.records().size(), 4u);
    const GWRecord& line = gw.records()[0];
    EXPECT_EQ(line.kind, GWPrimitive::Polyline);
    // Both ends are stored after the transform: (0,0,0) becomes (10,0,0) and (1,2,3) becomes
    // (11,2,3).
    EXPECT_EQ(line.world, (std::vector<Point3>{Point3(10, 0, 0), Point3(11, 2, 3)}));
    EXPECT_EQ(line.color, Point3(1.0f, 0.5f, 0.0f));
    const GWRecord& t = gw.records()[1];
    EXPECT_EQ(t.kind, GWPrimitive::Triangle);
    EXPECT_EQ(t.normals.size(), 3u);
    EXPECT_EQ(t.color, Point3(0, 0, 1));
    EXPECT_EQ(gw.records()[2].marker, int(CIRCLE_MRKR));
    EXPECT_EQ(gw.records()[3].text, "QuonFur");
    EXPECT_EQ(gw.records()[3].screen[0], Point3(5, 6, 0)); // screen text ignores the transform
    SIZE sz;
    gw.getTextExtents("QuonFur", &sz);
    // Seven characters give 42 pixels, six per character, and every string is 12 pixels high.
    EXPECT_EQ(sz.cx, 42);
    EXPECT_EQ(sz.cy, 12);
    Point3 out;
    gw.transPoint(&seg[1], &out);
    EXPECT_EQ(out, Point3(11, 2, 3));
    gw.clearRecords();
    EXPECT_TRUE(gw.records().empty());
}

TEST(HostGraphicsWindow, WorldToScreenMapsRecordsAndTransPoint) {
    GraphicsWindow gw;
    // The left factor applies first, so (10,10,5) is scaled to (20,-20,5) and then moved to
    // (120,80,5).
    gw.setWorldToScreen(ScaleMatrix(Point3(2, -2, 1)) * TransMatrix(Point3(100, 100, 0)));
    Point3 p(10, 10, 5), s;
    gw.transPoint(&p, &s);
    EXPECT_EQ(s, Point3(120, 80, 5));
    gw.wText(&s, "x");
    // The text was placed at a screen point, so its recorded world point is found by undoing
    // world-to-screen, which gives back p.
    EXPECT_EQ(gw.records()[0].world[0], p);
}

// One pick point, whether it should hit, and the expected hit distance, which is 0 for a miss.
struct PointHitCase {
    const char* name;
    IPoint2 pick;
    bool hit;
    DWORD distance;
};

// A segment from (0,0) to (100,0) under a 4-pixel point region.
TEST(HostGraphicsWindow, PointRegionHitsWithinEpsilonOfASegment) {
    // Past an end, distance is measured to the end point: (103,0) is 3 from (100,0), and (-3,3) is
    // the square root of 18 from (0,0), beyond epsilon 4; a distance equal to epsilon still hits.
    const PointHitCase cases[] = {
        {"on the line", {50, 0}, true, 0},         {"three pixels off", {50, 3}, true, 3},
        {"exactly epsilon", {50, -4}, true, 4},    {"just beyond", {50, 5}, false, 0},
        {"past the end, near", {103, 0}, true, 3}, {"past the end, far", {106, 0}, false, 0},
        {"beside the start", {-3, 3}, false, 0}, // 4.24 pixels from the end point
    };
    for (const PointHitCase& c : cases) {
        SCOPED_TRACE(c.name);
        GraphicsWindow gw;
        HitRegion hr;
        // A point region at the pick with crossing off and an epsilon of 4 pixels.
        MakeHitRegion(hr, HITTYPE_POINT, 0, 4, &c.pick);
        gw.setHitRegion(&hr);
        // Hit testing only runs while GW_PICK is among the render limits, as the next test shows.
        gw.setRndLimits(gw.getRndLimits() | GW_PICK);
        Point3 seg[2] = {Point3(0, 0, 0), Point3(100, 0, 0)};
        gw.segment(seg, 1);
        EXPECT_EQ(bool(gw.checkHitCode()), c.hit);
        EXPECT_EQ(gw.getHitDistance(), c.distance);
    }
}

TEST(HostGraphicsWindow, NothingIsTestedWithoutThePickLimit) {
    GraphicsWindow gw;
    HitRegion hr;
    IPoint2 p(0, 0);
    MakeHitRegion(hr, HITTYPE_POINT, 0, 4, &p);
    gw.setHitRegion(&hr);
    Point3 seg[2] = {Point3(0, 0, 0), Point3(1, 0, 0)};
    gw.segment(seg, 1);
    // Without GW_PICK the segment is drawn but not tested, so no hit is recorded even though it
    // passes through the pick.
    EXPECT_FALSE(gw.checkHitCode());
    gw.setRndLimits(GW_PICK);
    gw.segment(seg, 1);
    EXPECT_TRUE(gw.checkHitCode());
    // clearHitCode forgets the hit, so the next check answers false.
    gw.clearHitCode();
    EXPECT_FALSE(gw.checkHitCode());
}

TEST(HostGraphicsWindow, TrianglesAndTextHitInsideTheirArea) {
    GraphicsWindow gw;
    gw.setRndLimits(GW_PICK);
    HitRegion hr;
    IPoint2 p(20, 20);
    // An epsilon of 1 at (20,20), a point inside the triangle drawn next, so its hit distance is
    // 0.
    MakeHitRegion(hr, HITTYPE_POINT, 0, 1, &p);
    gw.setHitRegion(&hr);
    Point3 tri[3] = {Point3(0, 0, 0), Point3(100, 0, 0), Point3(0, 100, 0)};
    gw.triangle(tri, nullptr);
    EXPECT_TRUE(gw.checkHitCode());
    EXPECT_EQ(gw.getHitDistance(), 0u);
    gw.setHitRegion(&hr);
    Point3 at(15, 15, 0);
    // The text box runs from (15,15) to (27,27) and contains (20,20).
    gw.wText(&at, "ab"); // 12 x 12 pixels from (15, 15)
    EXPECT_TRUE(gw.checkHitCode());
    gw.setHitRegion(&hr);
    Point3 away(40, 40, 0);
    // From (40,40) the box ends at (52,52) and misses (20,20), so the check stays false.
    gw.wText(&away, "ab");
    EXPECT_FALSE(gw.checkHitCode());
}

// type selects box or circle; crossing 0 needs the whole drawing inside the region, while 1
// accepts any part inside or touching; a and b are box corners, or a circle's centre and a point
// on its rim.
struct RegionCase {
    const char* name;
    int type;
    int crossing;
    IPoint2 a, b;
    bool hit;
};

// Two segments: (0,0)-(10,0) and (10,0)-(10,10), drawn as one object.
TEST(HostGraphicsWindow, BoxAndCircleRegionsWithAndWithoutCrossing) {
    // The circle centred at (5,5) through (5,13) has radius 8, and every segment end lies 7.07
    // pixels from its centre; the backwards box is accepted with its corners in either order.
    const RegionCase cases[] = {
        {"box around all, window", HITTYPE_BOX, 0, {-1, -1}, {11, 11}, true},
        {"box around part, window", HITTYPE_BOX, 0, {-1, -1}, {5, 5}, false},
        {"box around part, crossing", HITTYPE_BOX, 1, {-1, -1}, {5, 5}, true},
        {"box cutting a segment, crossing", HITTYPE_BOX, 1, {4, -5}, {6, 5}, true},
        {"box beside, crossing", HITTYPE_BOX, 1, {20, 20}, {30, 30}, false},
        {"box given backwards", HITTYPE_BOX, 0, {11, 11}, {-1, -1}, true},
        {"circle around all, window", HITTYPE_CIRCLE, 0, {5, 5}, {5, 13}, true},
        {"circle around part, window", HITTYPE_CIRCLE, 0, {0, 0}, {3, 0}, false},
        {"circle touching, crossing", HITTYPE_CIRCLE, 1, {15, 5}, {20, 5}, true},
        {"circle apart, crossing", HITTYPE_CIRCLE, 1, {30, 30}, {31, 30}, false},
    };
    for (const RegionCase& c : cases) {
        SCOPED_TRACE(c.name);
        GraphicsWindow gw;
        gw.setRndLimits(GW_PICK);
        HitRegion hr;
        IPoint2 pts[2] = {c.a, c.b};
        MakeHitRegion(hr, c.type, c.crossing, 4, pts);
        gw.setHitRegion(&hr);
        Point3 s1[2] = {Point3(0, 0, 0), Point3(10, 0, 0)};
        Point3 s2[2] = {Point3(10, 0, 0), Point3(10, 10, 0)};
        // The two segments feed one test, so in window mode the hit fails as soon as either
        // segment leaves the region.
        gw.segment(s1, 1);
        gw.segment(s2, 1);
        EXPECT_EQ(bool(gw.checkHitCode()), c.hit);
    }
}

TEST(HostGraphicsWindow, ClosedPolylinesTestTheirClosingEdge) {
    GraphicsWindow gw;
    gw.setRndLimits(GW_PICK);
    HitRegion hr;
    IPoint2 p(0, 50);
    // With an epsilon of 2, the pick at (0,50) lies only on the edge from (0,100) back to (0,0).
    MakeHitRegion(hr, HITTYPE_POINT, 0, 2, &p);
    gw.setHitRegion(&hr);
    Point3 pts[3] = {Point3(0, 0, 0), Point3(100, 0, 0), Point3(0, 100, 0)};
    // Not closed: that edge is not drawn, so the pick misses.
    gw.polyline(3, pts, nullptr, 0, nullptr);
    EXPECT_FALSE(gw.checkHitCode());
    // The closed flag adds the edge back to the first point, which passes through the pick.
    gw.polyline(3, pts, nullptr, 1, nullptr);
    EXPECT_TRUE(gw.checkHitCode());
}

TEST(HostViewColours, UserInterfaceColoursAreDistinct) {
    EXPECT_NE(GetUIColor(COLOR_SELECTION), GetUIColor(COLOR_FREEZE));
    EXPECT_NE(GetUIColor(COLOR_LIGHT_OBJ), GetUIColor(COLOR_TARGET_LINE));
}

} // namespace
