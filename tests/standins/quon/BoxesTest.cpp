// Boxes and transforms of the renderer core.
#include "standins/quon/Boxes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using QUtils::MovingBox;
using QUtils::StaticBox;
using QUtils::Transform;
using QUtils::Vector;

TEST(StaticBox, EmptyAddAndMerge) {
    // An empty box has pmin at 1e20 and pmax at -1e20, so the first point added sets both corners.
    StaticBox b;
    EXPECT_TRUE(b.isEmpty());
    EXPECT_EQ(b.pmin, Vector(1e20f, 1e20f, 1e20f));
    EXPECT_EQ(b.pmax, Vector(-1e20f, -1e20f, -1e20f));
    b.add(Vector(1, 2, 3));
    EXPECT_FALSE(b.isEmpty());
    b.add(Vector(-1, 5, 0));
    EXPECT_EQ(b.pmin, Vector(-1, 2, 0));
    EXPECT_EQ(b.pmax, Vector(1, 5, 3));

    StaticBox copy = b;
    copy.add(StaticBox());
    EXPECT_EQ(copy.pmin, b.pmin) << "merging an empty box changes nothing";
    EXPECT_EQ(copy.pmax, b.pmax);

    StaticBox nan;
    nan.pmin = Vector(0, std::numeric_limits<float>::quiet_NaN(), 0);
    nan.pmax = Vector(1, 1, 1);
    EXPECT_TRUE(nan.isEmpty()) << "a NaN corner reads as empty";

    // contains is inclusive on the faces, and the optional margin widens the box: 1.001 is outside
    // a maximum of 1 but inside it with a margin of 0.01.
    EXPECT_TRUE(b.contains(Vector(1, 5, 3)));
    EXPECT_FALSE(b.contains(Vector(1.001f, 5, 3)));
    EXPECT_TRUE(b.contains(Vector(1.001f, 5, 3), 0.01f));
    b.init();
    EXPECT_TRUE(b.isEmpty());
}

// A bound moves only for a value strictly beyond it: equal values of the other sign and NaN
// leave it as it was, and a NaN bound stays (hierarchy builds grow their boxes the same way).
TEST(StaticBox, AddKeepsTheBoundForEqualAndNaNValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    StaticBox b;
    b.add(Vector(0.0f, 1.0f, 2.0f));
    // -0 compares equal to +0, so neither x bound moves, and the NaN in y fails every comparison.
    b.add(Vector(-0.0f, nan, 2.0f));
    EXPECT_FALSE(std::signbit(b.pmin.x)) << "-0 is not below +0";
    EXPECT_FALSE(std::signbit(b.pmax.x));
    EXPECT_EQ(b.pmin.y, 1.0f);
    EXPECT_EQ(b.pmax.y, 1.0f);

    StaticBox merged = b;
    StaticBox odd;
    // An inverted box in z, 3 above 1, leaves z at 2: the lower corner is merged only with the
    // lower and the upper only with the upper, and neither moves outward.
    odd.pmin = Vector(-0.0f, nan, 3.0f);
    odd.pmax = Vector(-0.0f, nan, 1.0f);
    merged.add(odd);
    EXPECT_FALSE(std::signbit(merged.pmin.x));
    EXPECT_EQ(merged.pmin.y, 1.0f);
    EXPECT_EQ(merged.pmax.y, 1.0f);
    EXPECT_EQ(merged.pmin.z, 2.0f);
    EXPECT_EQ(merged.pmax.z, 2.0f);

    StaticBox held;
    held.pmin = Vector(nan, 0.0f, 0.0f);
    held.pmax = Vector(nan, 0.0f, 0.0f);
    held.add(Vector(1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(std::isnan(held.pmin.x)) << "nothing is below NaN";
    EXPECT_TRUE(std::isnan(held.pmax.x));
}

TEST(MovingBox, BoxAtTimeAndSweep) {
    MovingBox m;
    EXPECT_TRUE(m.isEmpty());
    m.startTime = 0.25f;
    m.endTime = 0.75f;
    m.position.add(Vector(0, 0, 0));
    m.position.add(Vector(1, 1, 1));
    m.velocity.add(Vector(-2, 0, 4));
    m.velocity.add(Vector(2, 0, 4));
    EXPECT_FALSE(m.isEmpty());

    // at(t) is position plus velocity times t. At 0.5, the lower corner is (0,0,0) + (-2,0,4) *
    // 0.5 = (-1,0,2).
    StaticBox half = m.at(0.5f);
    EXPECT_EQ(half.pmin, Vector(-1, 0, 2));
    EXPECT_EQ(half.pmax, Vector(2, 1, 3));
    EXPECT_FALSE(m.existsAt(0.2f));
    // Existence is inclusive at both ends of the time range, and a NaN time never exists.
    EXPECT_TRUE(m.existsAt(0.25f));
    EXPECT_TRUE(m.existsAt(0.75f));
    EXPECT_FALSE(m.existsAt(std::numeric_limits<float>::quiet_NaN()));

    // The sweep is the union of the boxes at the start and end times: (-0.5,0,1) to (1.5,1,2) at
    // 0.25, and (-1.5,0,3) to (2.5,1,4) at 0.75.
    StaticBox sweep = m.sweep();
    EXPECT_EQ(sweep.pmin, Vector(-1.5f, 0, 1));
    EXPECT_EQ(sweep.pmax, Vector(2.5f, 1, 4));
    MovingBox never = m;
    never.startTime = 1.0f;
    never.endTime = 0.0f;
    // A start time after the end time gives an empty sweep.
    EXPECT_TRUE(never.sweep().isEmpty());

    MovingBox merged;
    // Adding to an empty moving box takes on the other box's times and bounds.
    merged.add(m);
    EXPECT_EQ(merged.startTime, 0.25f);
    EXPECT_EQ(merged.endTime, 0.75f);
    EXPECT_EQ(merged.velocity.pmin, Vector(-2, 0, 4));
}

TEST(Transform, PointVectorInverseAndComposition) {
    Transform t;
    t.m[0] = Vector(0, 2, 0);
    t.m[1] = Vector(-2, 0, 0);
    t.m[2] = Vector(0, 0, 2);
    t.offs = Vector(1, 2, 3);
    // m[0] is the image of the x axis, and point() also adds offs: (1,0,0) goes to (0,2,0) +
    // (1,2,3) = (1,4,3).
    EXPECT_EQ(t.point(Vector(1, 0, 0)), Vector(1, 4, 3));
    EXPECT_EQ(t.vector(Vector(1, 0, 0)), Vector(0, 2, 0));

    Transform inv = t.inverse();
    Vector p(0.5f, -3.0f, 7.0f);
    Vector back = inv.point(t.point(p));
    EXPECT_NEAR(back.x, p.x, 1e-5f);
    EXPECT_NEAR(back.y, p.y, 1e-5f);
    EXPECT_NEAR(back.z, p.z, 1e-5f);

    // then applies t first and inv second, so the result acts as the identity.
    Transform both = t.then(inv);
    Vector q = both.point(p);
    EXPECT_NEAR(q.x, p.x, 1e-5f);
    EXPECT_NEAR(q.y, p.y, 1e-5f);
    EXPECT_NEAR(q.z, p.z, 1e-5f);

    Transform singular;
    singular.m[2] = Vector(0, 0, 0);
    // A singular matrix inverts to all zeros, offset included.
    Transform none = singular.inverse();
    EXPECT_EQ(none.m[0], Vector());
    EXPECT_EQ(none.offs, Vector());
}

} // namespace
