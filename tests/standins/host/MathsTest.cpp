// Maths, time and intervals of the host stand-in.
#include <gtest/gtest.h>

#include <cmath>

#include "standins/host/Box3.h"
#include "standins/host/Interval.h"

namespace {

// Compares each component within eps, for results that rounding keeps from matching exactly.
void expectNear(const Point3& a, const Point3& b, float eps = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

TEST(HostPoint3, CrossAndDotFollowTheHostNotation) {
    Point3 x(1, 0, 0), y(0, 1, 0);
    // ^ is the cross product and % the dot product: 1*4 + 2*5 + 3*6 = 32.
    EXPECT_EQ(x ^ y, Point3(0, 0, 1));
    EXPECT_EQ(y ^ x, Point3(0, 0, -1));
    EXPECT_FLOAT_EQ(Point3(1, 2, 3) % Point3(4, 5, 6), 32.0f);
    // Normalising the zero vector leaves it zero rather than dividing by its length.
    EXPECT_EQ(Point3(0, 0, 0).Normalize(), Point3(0, 0, 0));
    EXPECT_FLOAT_EQ(Point3(3, 4, 0).Normalize().Length(), 1.0f);
}

TEST(HostMatrix3, RowsActOnRowVectors) {
    // Rows 0 to 2 are the images of the x, y and z axes and row 3 is the translation.
    Matrix3 m(Point3(0, 1, 0), Point3(-1, 0, 0), Point3(0, 0, 2), Point3(10, 20, 30));
    // p * M = x row0 + y row1 + z row2 + row3
    EXPECT_EQ(Point3(1, 2, 3) * m, Point3(-2 + 10, 1 + 20, 6 + 30));
    // VectorTransform skips row 3: (0,2,0)-style sums give (0,1,0) + (-2,0,0) + (0,0,6) =
    // (-2,1,6).
    EXPECT_EQ(m.VectorTransform(Point3(1, 2, 3)), Point3(-2, 1, 6));
    EXPECT_EQ(VectorTransform(m, Point3(1, 0, 0)), Point3(0, 1, 0));
}

TEST(HostMatrix3, ProductAppliesTheLeftFactorFirst) {
    Matrix3 a = TransMatrix(Point3(1, 0, 0));
    Matrix3 b = RotateZMatrix(float(M_PI / 2));
    // Translate, then rotate: (0,0,0) -> (1,0,0) -> (0,1,0).
    expectNear(Point3(0, 0, 0) * (a * b), Point3(0, 1, 0));
    // Rotating first leaves the origin where it is, and the translation then moves it to (1,0,0).
    expectNear(Point3(0, 0, 0) * (b * a), Point3(1, 0, 0));
    Matrix3 m;
    // Translate and then RotateZ applied in place compose like a * b, so the rotation follows the
    // translation.
    m.Translate(Point3(1, 0, 0));
    m.RotateZ(float(M_PI / 2));
    expectNear(Point3(0, 0, 0) * m, Point3(0, 1, 0));
}

TEST(HostMatrix3, InverseUndoesAnAffineTransform) {
    // Scale, two rotations and a translation, applied left to right; the inverse must bring each
    // point back within 1e-4.
    Matrix3 m = ScaleMatrix(Point3(2, 3, 4)) * RotateXMatrix(0.3f) * RotateZMatrix(1.1f) *
                TransMatrix(Point3(5, -6, 7));
    Matrix3 inv = Inverse(m);
    for (Point3 p : {Point3(0, 0, 0), Point3(1, 2, 3), Point3(-4, 0.5f, 9)})
        expectNear((p * m) * inv, p, 1e-4f);
    EXPECT_TRUE(Inverse(Matrix3()).IsIdentity());
}

TEST(HostMatrix3, InverseOfASingularMatrixIsHarmless) {
    // A zero x scale makes the matrix singular; the test only asks that the inverse holds no
    // infinity or NaN.
    Matrix3 m = ScaleMatrix(Point3(0, 1, 1));
    m.SetTrans(Point3(1, 2, 3));
    Matrix3 inv = Inverse(m);
    for (int i = 0; i < 4; ++i)
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(std::isfinite(inv[i][k]));
}

TEST(HostMatrix3, NoScaleKeepsRotationAndTranslation) {
    Matrix3 m =
        ScaleMatrix(Point3(2, 5, 0.5f)) * RotateZMatrix(0.7f) * TransMatrix(Point3(1, 2, 3));
    // NoScale scales each of the three axis rows to length 1 and leaves row 3 alone, so row 0
    // becomes the x axis rotated by 0.7 radians.
    m.NoScale();
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(m.GetRow(i).Length(), 1.0f, 1e-6f);
    EXPECT_EQ(m.GetTrans(), Point3(1, 2, 3));
    expectNear(m.GetRow(0), Point3(std::cos(0.7f), std::sin(0.7f), 0));
}

TEST(HostBox3, EmptyUntilAPointIsAdded) {
    Box3 b;
    EXPECT_TRUE(b.IsEmpty());
    b += Point3(1, 2, 3);
    EXPECT_FALSE(b.IsEmpty());
    b += Point3(-1, 5, 0);
    EXPECT_EQ(b.Min(), Point3(-1, 2, 0));
    EXPECT_EQ(b.Max(), Point3(1, 5, 3));
    // Index 0 is the minimum corner and 7 the maximum; index 1 takes x from the maximum and y and
    // z from the minimum.
    EXPECT_EQ(b[0], Point3(-1, 2, 0));
    EXPECT_EQ(b[7], Point3(1, 5, 3));
    EXPECT_EQ(b[1], Point3(1, 2, 0));
    Box3 empty;
    b += empty; // adding an empty box changes nothing
    EXPECT_EQ(b.Min(), Point3(-1, 2, 0));
    // Transforming an empty box yields another empty box.
    EXPECT_TRUE((empty * TransMatrix(Point3(1, 1, 1))).IsEmpty());
}

TEST(HostBox3, TransformedBoxHoldsTheEightCorners) {
    Box3 b(Point3(-1, -1, 0), Point3(1, 1, 2));
    // A 45 degree turn about z carries corners such as (1,1) onto the axes at a distance of the
    // square root of 2, so x and y grow to plus or minus that value while z stays 0 to 2.
    Box3 r = b * RotateZMatrix(float(M_PI / 4));
    const float s = std::sqrt(2.0f);
    expectNear(r.Min(), Point3(-s, -s, 0));
    expectNear(r.Max(), Point3(s, s, 2));
}

struct IntervalCase {
    const char* name;
    Interval a, b;
    Interval intersection;
};

TEST(HostInterval, IntersectionTable) {
    const IntervalCase cases[] = {
        {"forever and a range", FOREVER, Interval(10, 20), Interval(10, 20)},
        {"overlapping", Interval(0, 100), Interval(50, 200), Interval(50, 100)},
        {"touching at one tick", Interval(0, 100), Interval(100, 200), Interval(100, 100)},
        {"disjoint", Interval(0, 10), Interval(11, 20), NEVER},
        {"never and forever", NEVER, FOREVER, NEVER},
        {"instant inside", Interval(5, 5), Interval(0, 10), Interval(5, 5)},
        {"forever twice", FOREVER, FOREVER, FOREVER},
    };
    for (const IntervalCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case is checked in both orders and through &=, so the operator must be symmetric
        // and the compound form must agree with it.
        EXPECT_EQ(c.a & c.b, c.intersection);
        EXPECT_EQ(c.b & c.a, c.intersection);
        Interval x = c.a;
        x &= c.b;
        EXPECT_EQ(x, c.intersection);
    }
}

TEST(HostInterval, MembershipAndSpecialValues) {
    // FOREVER spans the whole int range, while NEVER puts the lowest int at both ends.
    EXPECT_EQ(FOREVER.Start(), int(0x80000000));
    EXPECT_EQ(FOREVER.End(), 0x7FFFFFFF);
    EXPECT_EQ(NEVER.Start(), int(0x80000000));
    EXPECT_EQ(NEVER.End(), int(0x80000000));
    EXPECT_TRUE(NEVER.Empty());
    // A default-constructed Interval is empty.
    EXPECT_TRUE(Interval().Empty());
    EXPECT_FALSE(FOREVER.Empty());
    EXPECT_TRUE(FOREVER.InInterval(TIME_NegInfinity));
    EXPECT_TRUE(FOREVER.InInterval(0));
    EXPECT_FALSE(NEVER.InInterval(TIME_NegInfinity));
    Interval i;
    i.SetInstant(160);
    EXPECT_TRUE(i.InInterval(160));
    EXPECT_FALSE(i.InInterval(161));
    // Passing an interval asks whether it lies wholly inside: (0,160) does, (0,321) runs one tick
    // past the end, and NEVER never counts as inside.
    EXPECT_TRUE(Interval(0, 320).InInterval(Interval(0, 160)));
    EXPECT_FALSE(Interval(0, 320).InInterval(Interval(0, 321)));
    EXPECT_FALSE(Interval(0, 320).InInterval(NEVER));
    i.SetInfinite();
    EXPECT_TRUE(i.IsInfinite());
    i.SetEmpty();
    EXPECT_TRUE(i.Empty());
}

TEST(HostTime, TicksPerFrameFollowTheFrameRate) {
    // 4800 ticks per second: 4800 / 30 = 160 ticks per frame, and 4800 / 25 = 192.
    EXPECT_EQ(TIME_TICKSPERSEC, 4800);
    EXPECT_EQ(GetFrameRate(), 30);
    EXPECT_EQ(GetTicksPerFrame(), 160);
    SetFrameRate(25);
    EXPECT_EQ(GetTicksPerFrame(), 192);
    SetFrameRate(7); // does not divide a second into whole ticks: refused
    EXPECT_EQ(GetFrameRate(), 25);
    // A rate of zero is refused as well, leaving 25.
    SetFrameRate(0);
    EXPECT_EQ(GetFrameRate(), 25);
    // The frame rate is global, so the default of 30 is put back for later tests.
    SetFrameRate(30);
    EXPECT_EQ(GetTicksPerFrame(), 160);
}

} // namespace
