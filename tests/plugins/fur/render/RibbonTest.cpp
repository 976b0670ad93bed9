// The ray test of one hair segment, its shading normal, and the segment-line objects' rules
// (self hits, ray times, boxes) on hand-made hairs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <tuple>

#include "plugins/fur/render/FurBounds.h"
#include "plugins/fur/render/FurPrimitive.h"
#include "plugins/fur/render/HairStrand.h"
#include "plugins/fur/render/MovingFurPrimitive.h"
#include "plugins/fur/render/Ribbon.h"
#include "plugins/fur/render/SegmentLine.h"

namespace {

using namespace QUtils;

// The segment (0,0,0)-(0,0,1) with A = (0.1,0,0), B = (0,0.1,0) at both ends.
RibbonSegment unitSegment() {
    RibbonSegment s;
    s.p0 = Vector(0, 0, 0);
    s.p1 = Vector(0, 0, 1);
    s.a0 = s.a1 = Vector(0.1f, 0, 0);
    s.b0 = s.b1 = Vector(0, 0.1f, 0);
    return s;
}

RayHitRecord ray(Vector o, Vector d, double tMin = 0.0, double tMax = 1e18, float time = 0.0f) {
    RayHitRecord r;
    r.setRay(o, d, tMin, tMax, time);
    return r;
}

struct RibbonCase {
    const char* name;
    Vector origin;
    Vector direction;
    double tMin, tMax;
    bool hit;
    double t;
    float u, v;
};

const RibbonCase kRibbonCases[] = {
    {"known answer", {0.05f, -5, 0.5f}, {0, 1, 0}, 0, 1e18, true, 5.0, -0.5f, 0.5f},
    {"doubled direction", {0.05f, -5, 0.5f}, {0, 2, 0}, 0, 1e18, true, 2.5, -0.5f, 0.5f},
    {"other side", {-0.05f, -5, 0.5f}, {0, 1, 0}, 0, 1e18, true, 5.0, 0.5f, 0.5f},
    {"centre line", {0, -5, 0.25f}, {0, 1, 0}, 0, 1e18, true, 5.0, 0.0f, 0.25f},
    {"beyond the half-width", {0.11f, -5, 0.5f}, {0, 1, 0}, 0, 1e18, false, 0, 0, 0},
    {"past the end", {0.05f, -5, 1.01f}, {0, 1, 0}, 0, 1e18, false, 0, 0, 0},
    {"range ends at the hit", {0.05f, -5, 0.5f}, {0, 1, 0}, 0, 5, false, 0, 0, 0},
    {"range starts at the hit", {0.05f, -5, 0.5f}, {0, 1, 0}, 5, 1e18, false, 0, 0, 0},
    {"along the segment", {0, 0, -3}, {0, 0, 1}, 0, 1e18, false, 0, 0, 0},
    {"not a number", {NAN, -5, 0.5f}, {0, 1, 0}, 0, 1e18, false, 0, 0, 0},
};

TEST(RibbonTest, StaticKnownAnswers) {
    for (const RibbonCase& c : kRibbonCases) {
        SCOPED_TRACE(c.name);
        RayHitRecord r = ray(c.origin, c.direction, c.tMin, c.tMax);
        RibbonHit h;
        bool hit = intersectStaticRibbon(unitSegment(), r, -INFINITY, h);
        ASSERT_EQ(hit, c.hit);
        if (!hit)
            continue;
        EXPECT_NEAR(h.t, c.t, 1e-6);
        EXPECT_NEAR(h.u, c.u, 1e-6);
        EXPECT_NEAR(h.v, c.v, 1e-6);
        // The half-width faces across the ray: along -x for a ray along +y.
        EXPECT_NEAR(h.width0.x, -0.1f, 1e-7);
        EXPECT_NEAR(h.r0Squared, 0.01f, 1e-8);
    }
}

TEST(RibbonTest, MovingTestGivesTheSameRibbon) {
    for (const RibbonCase& c : kRibbonCases) {
        SCOPED_TRACE(c.name);
        RayHitRecord r = ray(c.origin, c.direction, c.tMin, c.tMax);
        RibbonHit h;
        bool hit = intersectMovingRibbon(unitSegment(), r, h);
        ASSERT_EQ(hit, c.hit);
        if (hit) {
            EXPECT_NEAR(h.t, c.t, 1e-6);
            EXPECT_NEAR(h.u, c.u, 1e-6);
            EXPECT_NEAR(h.v, c.v, 1e-6);
        }
    }
}

// The static test written out step by step from its definition, without shortcuts.
bool referenceStaticRibbon(const RibbonSegment& s, const RayHitRecord& ray, double& t, float& u,
                           float& v, bool& offBox) {
    const Vector& o = ray.origin;
    const Vector& d = ray.direction;
    Vector seg = s.p1 - s.p0;
    Vector q = cross(seg, cross(d, seg));
    float c = dot(d, q);
    if (!(c != 0.0f))
        return false;
    float tf = -dot(q, o - s.p0) / c;
    auto width = [&](const Vector& a, const Vector& b) {
        float r2 = (dot(a, a) + dot(b, b)) / 2;
        Vector w = cross(cross(a, b), d);
        return r2 > 0 ? std::sqrt(r2) * normalize(w) : w;
    };
    Vector w0 = width(s.a0, s.b0), w1 = width(s.a1, s.b1);
    Vector g = s.p0 + w0 - o, h = s.p1 + w1 - o, j = s.p1 - w1 - o, k = s.p0 - w0 - o;
    auto vol = [&](const Vector& x, const Vector& y) { return dot(d, cross(x, y)); };
    // The shared diagonal and the end edge (the next segment's start) count in the first.
    float gh = vol(g, h), hj = vol(h, j), jg = vol(j, g);
    bool first = (gh * hj > 0 && hj * jg > 0) || (gh * hj > 0 && jg == 0) ||
                 (hj == 0 && gh * jg > 0) || (hj == 0 && jg == 0 && gh != 0 && gh == gh);
    bool second = vol(g, j) * vol(j, k) > 0 && vol(j, k) * vol(k, g) > 0;
    // Through both: the ribbon folds over itself.
    if (!first && !second)
        return false;
    // Where the plane's point lies outside the box of the frames' corners, the hit lies where
    // the ray meets the nearer triangle it passes, in that triangle's own plane.
    StaticBox box;
    for (const auto& [p, fa, fb] : {std::tuple{s.p0, s.a0, s.b0}, {s.p1, s.a1, s.b1}})
        for (float sa : {1.0f, -1.0f})
            for (float sb : {1.0f, -1.0f})
                box.add(p + sa * fa + sb * fb);
    t = tf;
    offBox = !box.contains(o + tf * d);
    if (offBox) {
        auto meet = [&](const Vector& x, const Vector& y, const Vector& z) {
            const Vector n = cross(y - x, z - x);
            return double(dot(n, x)) / double(dot(n, d));
        };
        t = std::min(first ? meet(g, h, j) : INFINITY, second ? meet(j, k, g) : INFINITY);
    }
    if (!(t > ray.tMin && t < ray.tMax && t < ray.bestDistance))
        return false;
    float a = vol(g, h), b = vol(j, k), cc = vol(h, j), dd = vol(k, g);
    if ((a < 0) != (b < 0))
        b = -b;
    if ((cc < 0) != (dd < 0))
        dd = -dd;
    u = 2 * b / (a + b) - 1;
    v = dd / (cc + dd);
    return true;
}

TEST(RibbonTest, AgreesWithTheStepByStepTestOnRandomRibbons) {
    std::mt19937 rng(17u);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    auto vec = [&](float scale) { return Vector(u(rng), u(rng), u(rng)) * scale; };
    int hits = 0, offBox = 0;
    for (int i = 0; i < 20000; ++i) {
        RibbonSegment s;
        s.p0 = vec(1.0f);
        s.p1 = s.p0 + vec(1.0f);
        // Frames of any shape, thin or wide, across the segment or not.
        float r = 0.01f + 0.3f * std::fabs(u(rng));
        s.a0 = vec(r);
        s.b0 = vec(r);
        s.a1 = vec(r);
        s.b1 = vec(r);
        Vector target = s.p0 + (s.p1 - s.p0) * (0.5f + 0.6f * u(rng)) + vec(0.4f);
        Vector origin = target + vec(5.0f);
        RayHitRecord ray;
        ray.setRay(origin, target - origin);
        double t;
        float hu, hv;
        bool off = false;
        bool expected = referenceStaticRibbon(s, ray, t, hu, hv, off);
        RibbonHit hit;
        ASSERT_EQ(intersectStaticRibbon(s, ray, -INFINITY, hit), expected) << i;
        if (!expected)
            continue;
        ++hits;
        offBox += off;
        if (off) { // worked out another way
            EXPECT_NEAR(hit.t, t, 1e-5 * std::fabs(t)) << i;
        } else {
            EXPECT_EQ(hit.t, t) << i;
        }
        EXPECT_EQ(hit.distance, hit.t);
        EXPECT_NEAR(hit.u, hu, 1e-4);
        EXPECT_NEAR(hit.v, hv, 1e-4);
    }
    EXPECT_GT(hits, 2000);
    EXPECT_GT(offBox, 10) << "hits whose plane point lies outside the box";
}

// Rays that graze bent ribbons, running nearly along their segments: where the plane through
// the segment meets the ray outside the segment's box, far off the hair, the hit lies where the
// ray passes the ribbon, inside the box, also where the plane's point lies outside the ray's
// range (a hit nearer than the ray's best, or a range that starts about where the ribbon is);
// everything else as the step-by-step test has it.
TEST(RibbonTest, GrazingRaysHitBentRibbonsInsideTheirBoxes) {
    std::mt19937 rng(23u);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    auto vec = [&](float scale) { return Vector(u(rng), u(rng), u(rng)) * scale; };
    // A hair's frame: two vectors of length r across the tangent.
    auto frame = [&](const Vector& tangent, float r, Vector& a, Vector& b) {
        a = r * normalize(cross(tangent, vec(1.0f)));
        b = r * normalize(cross(tangent, a));
    };
    int hits = 0, offBox = 0, outsideRange = 0;
    for (int i = 0; i < 20000; ++i) {
        RibbonSegment s;
        s.p0 = vec(1.0f);
        const Vector seg = 0.3f * normalize(vec(1.0f));
        s.p1 = s.p0 + seg;
        const float r = 0.05f + 0.1f * std::fabs(u(rng));
        frame(seg + vec(0.2f), r, s.a0, s.b0);
        frame(seg + vec(0.2f), r, s.a1, s.b1);
        const Vector target = s.p0 + seg * (0.5f + 0.6f * u(rng)) + vec(r);
        const Vector d = normalize(seg) + vec(0.3f);
        RayHitRecord ray;
        ray.setRay(target - 2.0f * d, d);
        // The target lies at distance 2: a nearer hit found before, or a range that starts
        // about there, for two rays in three.
        if (i % 3 == 1)
            ray.bestDistance = 2.0 + 0.1 * u(rng);
        else if (i % 3 == 2)
            ray.tMin = 2.0 + 0.1 * u(rng);
        double t;
        float hu, hv;
        bool off = false;
        const bool expected = referenceStaticRibbon(s, ray, t, hu, hv, off);
        RibbonHit hit;
        ASSERT_EQ(intersectStaticRibbon(s, ray, -INFINITY, hit), expected) << i;
        if (!expected)
            continue;
        ++hits;
        EXPECT_NEAR(hit.t, t, 1e-5 * std::fabs(t)) << i;
        // Seen along a grazing ray the ribbon is thin: its edge volumes round more, and how
        // much differs between compilers (one case reads 2.5e-3 with clang). A wrong triangle or
        // edge is off by far more.
        EXPECT_NEAR(hit.u, hu, 1e-2) << i;
        EXPECT_NEAR(hit.v, hv, 1e-2) << i;
        StaticBox box;
        addCorners(box, s.p0, s.a0, s.b0);
        addCorners(box, s.p1, s.a1, s.b1);
        EXPECT_TRUE(box.contains(ray.origin + float(hit.t) * d, 1e-5f)) << i;
        if (!off)
            continue;
        ++offBox;
        const Vector q = cross(seg, cross(d, seg));
        const double onPlane = dot(q, s.p0 - ray.origin) / dot(d, q);
        outsideRange += !(onPlane > ray.tMin && onPlane < ray.bestDistance);
    }
    EXPECT_GT(hits, 3000);
    EXPECT_GT(offBox, 300) << "hits whose plane point lies outside the box";
    EXPECT_GT(outsideRange, 20) << "of them, those whose plane point lies outside the range";
}

// Whether the ray passes the ribbon's quadrilateral on the same side of all four of its edges,
// as it can only where the quadrilateral is convex.
bool insideConvexOutline(const RibbonSegment& s, const RayHitRecord& ray) {
    const Vector& d = ray.direction;
    auto width = [&](const Vector& a, const Vector& b) {
        return std::sqrt((dot(a, a) + dot(b, b)) / 2) * normalize(cross(cross(a, b), d));
    };
    const Vector w0 = width(s.a0, s.b0), w1 = width(s.a1, s.b1);
    const Vector c[4] = {s.p0 + w0, s.p1 + w1, s.p1 - w1, s.p0 - w0};
    int positive = 0, negative = 0;
    for (int i = 0; i < 4; ++i) {
        const float v = dot(d, cross(c[i] - ray.origin, c[(i + 1) % 4] - ray.origin));
        positive += v > 0;
        negative += v < 0;
    }
    return positive == 4 || negative == 4;
}

// A moving ribbon at the ray's time is a static ribbon: on short, wide ribbons, many of them
// folded over themselves or not convex, every ray the static test takes hits the moving test at
// the same distance and place; the moving test takes no other ray but those on the ribbon's
// outline.
TEST(RibbonTest, MovingTestTakesEveryRayTheStaticTestTakes) {
    std::mt19937 rng(29u);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    auto vec = [&](float scale) { return Vector(u(rng), u(rng), u(rng)) * scale; };
    int hits = 0, notConvex = 0;
    for (int i = 0; i < 40000; ++i) {
        RibbonSegment s;
        s.p0 = vec(1.0f);
        s.p1 = s.p0 + vec(0.2f);
        const float r = 0.05f + 0.3f * std::fabs(u(rng));
        s.a0 = vec(r);
        s.b0 = vec(r);
        s.a1 = vec(r);
        s.b1 = vec(r);
        Vector target = s.p0 + (s.p1 - s.p0) * (0.5f + 0.6f * u(rng)) + vec(0.4f);
        Vector origin = target + vec(5.0f);
        RayHitRecord ray;
        ray.setRay(origin, target - origin, 0.0, 1e18, 0.5f);
        RibbonHit still, moving;
        const bool inStill = intersectStaticRibbon(s, ray, -INFINITY, still);
        const bool inMoving = intersectMovingRibbon(s, ray, moving);
        if (!inStill) {
            if (inMoving) { // only on the outline: a volume of one edge vanishes
                const float onEdge =
                    std::min({std::fabs(moving.u + 1.0f), std::fabs(moving.u - 1.0f),
                              std::fabs(moving.v), std::fabs(moving.v - 1.0f)});
                EXPECT_LT(onEdge, 1e-5f) << i;
            }
            continue;
        }
        ++hits;
        ASSERT_TRUE(inMoving) << i;
        EXPECT_EQ(moving.t, still.t) << i;
        EXPECT_EQ(moving.u, still.u) << i;
        EXPECT_EQ(moving.v, still.v) << i;
        EXPECT_EQ(moving.width0, still.width0) << i;
        EXPECT_EQ(moving.width1, still.width1) << i;
        notConvex += !insideConvexOutline(s, ray);
    }
    EXPECT_GT(hits, 3000);
    EXPECT_GT(notConvex, 1000) << "rays through folded or concave ribbons";
}

// Rays through the lines where the ribbon's pieces meet: its diagonal, and the knot between two
// segments of a straight hair. Each hits (the joint in exactly one segment), as do their
// neighbours a little off the line.
TEST(RibbonTest, RaysThroughTheSharedEdgesHit) {
    RibbonSegment wide = unitSegment();
    wide.a0 = wide.a1 = Vector(0.2f, 0, 0);
    wide.b0 = wide.b1 = Vector(0, 0.2f, 0);
    // Seen along +y the diagonal runs from (-0.2, 0) to (0.2, 1) in x and z.
    const struct {
        const char* name;
        Vector origin;
    } onDiagonal[] = {
        {"diagonal's middle", {0, -10, 0.5f}},   {"diagonal at a quarter", {-0.1f, -10, 0.25f}},
        {"diagonal at 3/4", {0.1f, -10, 0.75f}}, {"just above", {0, -10, 0.5001f}},
        {"just beside", {0.05f, -10, 0.5f}},     {"just below", {0, -10, 0.4999f}},
    };
    for (const auto& c : onDiagonal) {
        SCOPED_TRACE(c.name);
        RayHitRecord r = ray(c.origin, {0, 1, 0});
        RibbonHit h, moving;
        ASSERT_TRUE(intersectStaticRibbon(wide, r, -INFINITY, h));
        ASSERT_TRUE(intersectMovingRibbon(wide, r, moving));
        EXPECT_NEAR(h.t, 10.0, 1e-6);
        EXPECT_NEAR(h.u, moving.u, 1e-6);
        EXPECT_NEAR(h.v, moving.v, 1e-6);
        EXPECT_NEAR(h.v, c.origin.z, 1e-6);
    }
    // A straight hair of two segments; rays at the knot's height across the whole width.
    RibbonSegment lower = unitSegment(), upper = unitSegment();
    upper.p0 = lower.p1;
    upper.p1 = Vector(0, 0, 2);
    for (float x : {-0.09f, -0.05f, 0.0f, 0.03f, 0.0999f}) {
        SCOPED_TRACE(x);
        for (const Vector& d : {Vector(0, 1, 0), Vector(0, -1, 0)}) {
            RayHitRecord r = ray(Vector(x, -10 * d.y, 1), d);
            RibbonHit a, b;
            const bool inLower = intersectStaticRibbon(lower, r, -INFINITY, a);
            const bool inUpper = intersectStaticRibbon(upper, r, -INFINITY, b);
            EXPECT_NE(inLower, inUpper);
            EXPECT_NEAR(inLower ? a.v : b.v, inLower ? 1.0f : 0.0f, 1e-6);
        }
    }
    // The hair's outer ends and sides still bound it.
    for (const Vector& o : {Vector(0, -10, 2.0001f), Vector(0, -10, -0.0001f),
                            Vector(0.1001f, -10, 1), Vector(-0.1001f, -10, 1)}) {
        RayHitRecord r = ray(o, {0, 1, 0});
        RibbonHit h;
        EXPECT_FALSE(intersectStaticRibbon(lower, r, -INFINITY, h) ||
                     intersectStaticRibbon(upper, r, -INFINITY, h))
            << o.x << " " << o.z;
    }
}

TEST(RibbonTest, OnlyNearerHitsAreTaken) {
    RayHitRecord r = ray({0.05f, -5, 0.5f}, {0, 1, 0});
    RibbonHit h;
    r.bestDistance = 5.0;
    EXPECT_FALSE(intersectStaticRibbon(unitSegment(), r, -INFINITY, h));
    r.bestDistance = 5.01;
    EXPECT_TRUE(intersectStaticRibbon(unitSegment(), r, -INFINITY, h));
    // The skip limit: hits below it are the ray's own start.
    EXPECT_FALSE(intersectStaticRibbon(unitSegment(), r, 5.0001, h));
}

TEST(RibbonTest, ShadingNormals) {
    RibbonSegment s = unitSegment();
    Vector d(0, 1, 0);
    RayHitRecord r = ray({0.05f, -5, 0.5f}, d);
    RibbonHit h;
    ASSERT_TRUE(intersectStaticRibbon(s, r, -INFINITY, h));
    Vector flat = ribbonShadingNormal(s, d, h.u, h.v, h.width0, h.width1, true);
    EXPECT_NEAR(flat.x, 0.0f, 1e-7);
    EXPECT_NEAR(flat.y, -1.0f, 1e-6);
    EXPECT_NEAR(flat.z, 0.0f, 1e-7);
    // Tube shading: on the centre line the flat normal, at the edges the half-width vector.
    Vector centre = ribbonShadingNormal(s, d, 0.0f, 0.5f, h.width0, h.width1, false);
    EXPECT_EQ(centre, normalize(flat));
    Vector plusEdge = ribbonShadingNormal(s, d, 1.0f, 0.5f, h.width0, h.width1, false);
    EXPECT_NEAR(plusEdge.x, -1.0f, 1e-6);
    EXPECT_NEAR(plusEdge.y, 0.0f, 1e-6);
    Vector minusEdge = ribbonShadingNormal(s, d, -1.0f, 0.5f, h.width0, h.width1, false);
    EXPECT_NEAR(minusEdge.x, 1.0f, 1e-6);
    // At u = -0.5: -0.5 w + sqrt(0.75) n.
    Vector mid = ribbonShadingNormal(s, d, h.u, h.v, h.width0, h.width1, false);
    EXPECT_NEAR(mid.x, 0.5f, 1e-6);
    EXPECT_NEAR(mid.y, -std::sqrt(0.75f), 1e-6);
    // A rounding step beyond the edge gives no NaN.
    Vector beyond = ribbonShadingNormal(s, d, 1.0000001f, 0.5f, h.width0, h.width1, false);
    EXPECT_FALSE(std::isnan(beyond.y));
}

TEST(RibbonTest, MovingDepthLiesOnTheTube) {
    RayHitRecord r = ray({0, -5, 0.5f}, {0, 1, 0});
    RibbonHit h;
    ASSERT_TRUE(intersectMovingRibbon(unitSegment(), r, h));
    // On the centre line the tube's surface is r in front of the plane.
    EXPECT_NEAR(movingHitDistance(unitSegment(), h, r), 5.0 - 0.1, 1e-6);
    // A direction twice as long halves the distance and the depth with it.
    RayHitRecord r2 = ray({0, -5, 0.5f}, {0, 2, 0});
    ASSERT_TRUE(intersectMovingRibbon(unitSegment(), r2, h));
    EXPECT_NEAR(movingHitDistance(unitSegment(), h, r2), 2.5 - 0.05, 1e-6);
    // At u = -0.5 the depth is r * sqrt(0.75); at the edges nothing.
    RayHitRecord r3 = ray({0.05f, -5, 0.5f}, {0, 1, 0});
    ASSERT_TRUE(intersectMovingRibbon(unitSegment(), r3, h));
    EXPECT_NEAR(movingHitDistance(unitSegment(), h, r3), 5.0 - 0.1 * std::sqrt(0.75), 1e-6);
    h.u = 1.0f;
    EXPECT_NEAR(movingHitDistance(unitSegment(), h, r3), 5.0, 1e-6);
    h.u = 1.5f; // outside the ribbon by rounding: no depth, never not a number
    EXPECT_NEAR(movingHitDistance(unitSegment(), h, r3), 5.0, 1e-6);
    // A wide ribbon close to the origin: never behind the ray's start.
    RibbonSegment wide = unitSegment();
    wide.a0 = wide.a1 = Vector(3, 0, 0);
    wide.b0 = wide.b1 = Vector(0, 3, 0);
    RayHitRecord close = ray({0, -1, 0.5f}, {0, 1, 0}, 0.25);
    ASSERT_TRUE(intersectMovingRibbon(wide, close, h));
    EXPECT_EQ(movingHitDistance(wide, h, close), 0.25);
}

// Near the segment's end a steep ray's depth would reach past the segment's box (the tube's
// surface lies r in front of the ribbon along the ray only for rays across the hair): the hit
// then stops where the ray enters the box, still in front of the ribbon.
TEST(RibbonTest, MovingDepthStaysInTheSegmentsBox) {
    const RibbonSegment s = unitSegment();
    // Down at 45 degrees onto the centre line just below the end knot.
    RayHitRecord r = ray({0, -5, 5.99f}, {0, 1, -1});
    RibbonHit h;
    ASSERT_TRUE(intersectMovingRibbon(s, r, h));
    EXPECT_NEAR(h.t, 5.0, 1e-6);
    EXPECT_NEAR(h.u, 0.0f, 1e-6);
    // 0.1 / |D| in front of the ribbon would be at z = 0.99 + 0.0707; the box ends at z = 1.
    EXPECT_NEAR(h.distance, 4.99, 1e-6);
    EXPECT_EQ(movingHitDistance(s, h, r), h.distance);
    StaticBox box;
    addCorners(box, s.p0, s.a0, s.b0);
    addCorners(box, s.p1, s.a1, s.b1);
    EXPECT_TRUE(box.contains(r.origin + float(h.distance) * r.direction, 1e-6f));
    // Across the hair the depth is whole.
    RayHitRecord across = ray({0, -5, 0.99f}, {0, 1, 0});
    ASSERT_TRUE(intersectMovingRibbon(s, across, h));
    EXPECT_NEAR(h.distance, 5.0 - 0.1, 1e-6);
}

// Moving hits lie in front of their ribbons, on the tube: of two hits the nearer is the one
// whose reported distance is, whichever is tested first. Here the ray meets one ribbon on its
// centre line, reported a radius in front of it, and just before that another at its edge,
// reported on its ribbon.
TEST(RibbonTest, MovingHitsCompareTheDistancesTheyReport) {
    const RibbonSegment centre = unitSegment();
    RibbonSegment edge = unitSegment();
    for (Vector* p : {&edge.p0, &edge.p1})
        *p = *p + Vector(-0.0999f, -0.05f, 0.0f);
    const RayHitRecord start = ray({0, -5, 0.5f}, {0, 1, 0});
    for (bool centreFirst : {true, false}) {
        SCOPED_TRACE(centreFirst ? "centre first" : "edge first");
        RayHitRecord r = start;
        RibbonHit h;
        int found = -1;
        for (int k = 0; k < 2; ++k) {
            const bool isCentre = (k == 0) == centreFirst;
            if (intersectMovingRibbon(isCentre ? centre : edge, r, h)) {
                r.bestDistance = h.distance;
                found = isCentre ? 0 : 1;
            }
        }
        EXPECT_EQ(found, 0);
        EXPECT_NEAR(r.bestDistance, 5.0 - 0.1, 1e-6);
    }
}

// A static hair of two knots on the unit segment, with a segment line of id 10.
struct StaticHair {
    StaticFurPrimitive primitive{nullptr, nullptr, nullptr, nullptr};
    Vector arrays[6];
    QUtils::StaticHairStrand strand;
    QUtils::StaticHairSegmentLine segment;

    explicit StaticHair(const RibbonSegment& s)
        : arrays{s.p0, s.p1, s.a0, s.a1, s.b0, s.b1},
          strand(nullptr, 3, &primitive, arrays, arrays + 2, arrays + 4), segment(&strand, 10) {
        primitive.parameters.numKnots = 2;
        primitive.parameters.flatNormals = 1;
        strand.segmentBase = 10;
        segment.keepLine(); // as an expansion does, once the knots are final
    }
};

// The split of a segment's corner hull at a plane: every point of the ribbon, whichever way it
// faces the ray, that lies on one side of the plane lies in that side's box. The segments
// twist (the second knot's frame turned and tilted against the first), so that the ribbon
// blends points of the two knots' parallelograms that no edge between matching corners joins.
TEST(RibbonTest, SplitBoxesHoldTheWholeRibbon) {
    // The second knot's frame: the first's turned by `angle` about `axis` and scaled by
    // `scale`, as a hair's frames are (upright, of one radius at each knot).
    struct Case {
        const char* name;
        Vector p1, axis;
        float angle, scale;
    };
    const Vector a0(0.3f, 0, 0), b0(0, 0.3f, 0);
    auto turned = [](const Vector& v, const Vector& axis, float angle, float scale) {
        const Vector k = normalize(axis);
        return (v * std::cos(angle) + cross(k, v) * std::sin(angle) +
                k * (dot(k, v) * (1.0f - std::cos(angle)))) *
               scale;
    };
    const Case cases[] = {
        {"straight", Vector(0, 0, 1), Vector(0, 0, 1), 0.0f, 1.0f},
        {"a quarter turn", Vector(0, 0, 0.3f), Vector(0, 0, 1), 1.5708f, 1.0f},
        {"turned and bent", Vector(0.25f, 0.1f, 0.35f), Vector(0.3f, -1, 0.5f), 0.9f, 0.9f},
        {"turned over", Vector(0.4f, -0.2f, 0.1f), Vector(1, 1, 0.2f), 2.2f, 0.8f},
    };
    std::mt19937 rng(5u);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    std::vector<Vector> directions;
    for (int i = 0; i < 200; ++i)
        directions.push_back(Vector(u(rng), u(rng), u(rng)));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Vector p0(0, 0, 0), a1 = turned(a0, c.axis, c.angle, c.scale),
                                  b1 = turned(b0, c.axis, c.angle, c.scale);
        StaticBox whole;
        addCorners(whole, p0, a0, b0);
        addCorners(whole, c.p1, a1, b1);
        int outside = 0;
        for (int axis = 0; axis < 3; ++axis)
            for (float share : {0.2f, 0.35f, 0.5f, 0.65f, 0.8f}) {
                const float lo = component(whole.pmin, axis), hi = component(whole.pmax, axis);
                const float position = lo + share * (hi - lo);
                OutlineSplit split(axis, position);
                split.segmentHull(p0, a0, b0, c.p1, a1, b1);
                StaticBox left, right;
                split.finish(left, right);
                for (const Vector& d : directions) {
                    // The half-widths facing d, as the ribbon test forms them.
                    auto width = [&](const Vector& a, const Vector& b) {
                        const Vector across = cross(cross(a, b), d);
                        return across *
                               std::sqrt(ribbonHalfWidthSquared(a, b) / dot(across, across));
                    };
                    const Vector w0 = width(a0, b0), w1 = width(a1, b1);
                    for (int i = 0; i <= 40; ++i)
                        for (int j = 0; j <= 40; ++j) {
                            const float along = float(i) / 40.0f, across = float(j) / 20.0f - 1.0f;
                            const Vector p =
                                (p0 + across * w0) * (1.0f - along) + (c.p1 + across * w1) * along;
                            const float side = component(p, axis) - position;
                            const StaticBox& box = side < 0.0f ? left : right;
                            if (std::fabs(side) > 1e-5f && !box.contains(p, 1e-5f) &&
                                ++outside <= 3)
                                ADD_FAILURE() << "axis " << axis << " at " << position << ": "
                                              << p.x << " " << p.y << " " << p.z;
                        }
                }
            }
        EXPECT_EQ(outside, 0);
    }
}

// The segment line turns rays away with its copies of the line before it reads its geometry:
// it must answer every ray exactly as the full ribbon test on that geometry does (the same
// hit, at the same distance). The rays pass the segment's line at a chosen distance, most of
// them within a fraction of a percent of the ribbon's half-width, and some run along the
// segment; the frames are random, upright across the segment, or give the reach no width,
// infinity or not a number.
TEST(SegmentLineTest, TheLineCopiesTurnAwayOnlyRaysTheRibbonMisses) {
    struct Frames {
        const char* name;
        float scale; // of random frames; 0: an upright segment, frames (a, 0, 0) and (0, b, 0)
        float a, b;
        bool hits; // some rays hit
    };
    const Frames kFrames[] = {
        {"random, thin", 0.01f, 0, 0, true},       {"random, wide", 0.3f, 0, 0, true},
        {"upright", 0.0f, 0.0111f, 0.0097f, true}, {"no width", 0.0f, 0, 0, false},
        {"infinite", 0.0f, INFINITY, 0.1f, false}, {"not a number", 0.0f, NAN, 0.1f, false},
    };
    std::mt19937 rng(29u);
    std::uniform_real_distribution<float> u(-1.0f, 1.0f);
    auto vec = [&](float scale) { return Vector(u(rng), u(rng), u(rng)) * scale; };
    for (const Frames& f : kFrames) {
        int hits = 0, misses = 0;
        for (int i = 0; i < 4000; ++i) {
            RibbonSegment s;
            s.p0 = vec(1.0f);
            if (f.scale > 0.0f) {
                s.p1 = s.p0 + vec(1.0f);
                s.a0 = vec(f.scale);
                s.b0 = vec(f.scale);
                s.a1 = vec(f.scale);
                s.b1 = vec(f.scale);
            } else {
                s.p1 = s.p0 + Vector(0, 0, 1.0f + 0.5f * u(rng));
                s.a0 = s.a1 = Vector(f.a, 0, 0);
                s.b0 = s.b1 = Vector(0, f.b, 0);
            }
            const Vector seg = s.p1 - s.p0;
            const float r = std::sqrt(std::max(0.5f * (dot(s.a0, s.a0) + dot(s.b0, s.b0)),
                                               0.5f * (dot(s.a1, s.a1) + dot(s.b1, s.b1))));
            const float off =
                std::isfinite(r) ? r * (1.0f + (i % 4 == 0 ? 0.5f : 0.004f) * u(rng)) : 0.1f;
            RayHitRecord alone;
            if (i % 50 == 0) {
                alone.setRay(s.p0 - seg * 2.0f, seg);
            } else {
                const Vector d = normalize(vec(1.0f));
                const Vector side = normalize(cross(d, seg));
                const Vector target = s.p0 + seg * (0.5f + 0.45f * u(rng)) + side * off;
                alone.setRay(target - d * 5.0f, d);
            }
            RayHitRecord viaLine = alone;
            StaticHair hair(s);
            RibbonHit hit;
            const bool expected = intersectStaticRibbon(s, alone, -INFINITY, hit);
            ASSERT_EQ(hair.segment.intersect(viaLine), expected ? 1 : 0) << f.name << " ray " << i;
            if (expected) {
                ++hits;
                EXPECT_EQ(viaLine.bestDistance, hit.t) << f.name << " ray " << i;
            } else {
                ++misses;
            }
        }
        EXPECT_GT(misses, 0) << f.name;
        if (f.hits) {
            EXPECT_GT(hits, 20) << f.name;
        }
    }
}

TEST(SegmentLineTest, StaticHitWritesTheRecord) {
    StaticHair hair(unitSegment());
    RayHitRecord r = ray({0.05f, -5, 0.5f}, {0, 1, 0});
    ASSERT_EQ(hair.segment.intersect(r), 1);
    EXPECT_EQ(r.hitPrimitive, &hair.segment);
    EXPECT_EQ(r.hitId, 10);
    EXPECT_NEAR(r.bestDistance, 5.0, 1e-6);
    EXPECT_NEAR(r.hitU, -0.5f, 1e-6);
    EXPECT_NEAR(r.hitV, 0.5f, 1e-6);
    EXPECT_EQ(r.hitFlags, 0);
    EXPECT_EQ(hair.segment.getTypeCode(), 2336);
    Vector n = hair.segment.getShadingNormal(r);
    EXPECT_NEAR(n.y, -1.0f, 1e-6);
    EXPECT_EQ(hair.segment.getGeometricNormal(r), n);
}

TEST(SegmentLineTest, StaticSelfHitOnlyBeyondTheSkipMargin) {
    StaticHair hair(unitSegment());
    RayHitRecord r = ray({0.05f, -5, 0.5f}, {0, 1, 0});
    r.skipId = 10;
    r.skipDistance = 5.0;
    EXPECT_EQ(hair.segment.intersect(r), 0);
    r.skipDistance = 4.9998;
    EXPECT_EQ(hair.segment.intersect(r), 1);
    // Another segment's skip id changes nothing.
    RayHitRecord other = ray({0.05f, -5, 0.5f}, {0, 1, 0});
    other.skipId = 11;
    other.skipDistance = 100.0;
    EXPECT_EQ(hair.segment.intersect(other), 1);
}

TEST(SegmentLineTest, RotatedFrameHitsLieInsideTheBox) {
    // The half-width can point anywhere in the A-B plane: with the frame turned by 45 degrees
    // a ray at x = 0.9 r hits, beyond the reach of +/- A and +/- B alone.
    const float r = 0.1f;
    RibbonSegment s = unitSegment();
    s.a0 = s.a1 = Vector(r, r, 0) / std::sqrt(2.0f);
    s.b0 = s.b1 = Vector(-r, r, 0) / std::sqrt(2.0f);
    StaticHair hair(s);
    RayHitRecord hit = ray({0.9f * r, -5, 0.5f}, {0, 1, 0});
    ASSERT_EQ(hair.segment.intersect(hit), 1);
    Vector p = hit.hitPoint();
    StaticBox box;
    hair.segment.getBBox(box);
    EXPECT_TRUE(box.contains(p));
    hair.strand.getBBox(box);
    EXPECT_TRUE(box.contains(p));
    // A split keeps the hit on its side.
    StaticBox left, right;
    hair.segment.splitBBox(0, 0.0f, left, right);
    EXPECT_TRUE(right.contains(p));
    EXPECT_FLOAT_EQ(left.pmax.x, 0.0f);
    EXPECT_FLOAT_EQ(right.pmin.x, 0.0f);
    EXPECT_NEAR(right.pmax.x, r * std::sqrt(2.0f), 1e-6);
}

// A moving hair of two knots whose segment moves by (1, 0, 0) per shutter between its times.
struct MovingHair {
    MovingFurPrimitive primitive{nullptr, nullptr, 0.0f, nullptr, 1.0f, nullptr, nullptr};
    Vector block[12];
    QUtils::MovingHairStrand strand;
    QUtils::MovingHairSegmentLine segment;

    MovingHair(float time0, float time1)
        : block{{0, 0, 0}, {0, 0, 1}, {0.1f, 0, 0}, {0.1f, 0, 0}, {0, 0.1f, 0}, {0, 0.1f, 0},
                {1, 0, 0}, {1, 0, 0}, {0, 0, 0},    {0, 0, 0},    {0, 0, 0},    {0, 0, 0}},
          strand(nullptr, 3, &primitive, time0, time1, block, 2), segment(&strand, 20) {
        primitive.parameters.numKnots = 2;
        primitive.parameters.flatNormals = 1;
        strand.segmentBase = 20;
    }
};

TEST(SegmentLineTest, MovingHitFollowsTheRayTime) {
    MovingHair hair(0.0f, 1.0f);
    // At time 0.5 the segment stands at x = 0.5.
    RayHitRecord r = ray({0.55f, -5, 0.5f}, {0, 1, 0}, 0.0, 1e18, 0.5f);
    ASSERT_EQ(hair.segment.intersect(r), 1);
    EXPECT_NEAR(r.hitU, -0.5f, 1e-5);
    EXPECT_NEAR(r.bestDistance, 5.0 - 0.1 * std::sqrt(0.75), 1e-5);
    EXPECT_EQ(hair.segment.getTypeCode(), 4128);
    RayHitRecord early = ray({0.55f, -5, 0.5f}, {0, 1, 0}, 0.0, 1e18, 0.0f);
    EXPECT_EQ(hair.segment.intersect(early), 0);
    // The box at the ray's time holds the hit.
    MovingBox box;
    hair.segment.getBBox(box);
    EXPECT_TRUE(box.at(0.5f).contains(r.hitPoint(), 1e-6f));
    EXPECT_FLOAT_EQ(box.velocity.pmin.x, 1.0f);
}

TEST(SegmentLineTest, MovingRaysOutsideTheStrandsTimesMiss) {
    MovingHair hair(0.25f, 0.5f);
    for (float t : {0.0f, 0.2499f, 0.5001f, 1.0f}) {
        RayHitRecord r = ray({t, -5, 0.5f}, {0, 1, 0}, 0.0, 1e18, t);
        EXPECT_EQ(hair.segment.intersect(r), 0) << t;
    }
    for (float t : {0.25f, 0.4f, 0.5f}) {
        RayHitRecord r = ray({t, -5, 0.5f}, {0, 1, 0}, 0.0, 1e18, t);
        EXPECT_EQ(hair.segment.intersect(r), 1) << t;
    }
}

TEST(SegmentLineTest, MovingNeverHitsTheSegmentTheRayLeft) {
    MovingHair hair(0.0f, 1.0f);
    RayHitRecord r = ray({0.0f, -5, 0.5f}, {0, 1, 0});
    r.skipId = 20;
    r.skipDistance = 0.0;
    EXPECT_EQ(hair.segment.intersect(r), 0);
    r.skipId = 21;
    EXPECT_EQ(hair.segment.intersect(r), 1);
}

TEST(SegmentLineTest, MovingSplitCodeChoosesTheBox) {
    MovingHair hair(0.0f, 1.0f);
    MovingBox whole, left, right;
    hair.segment.getBBox(whole);
    // Code 5: the velocity box on the y axis.
    // Every rate has y = 0, so all of the velocity box lies right of y = -0.5.
    hair.segment.splitBBox(5, -0.5f, left, right);
    EXPECT_EQ(left.position.pmin, whole.position.pmin);
    EXPECT_EQ(left.position.pmax, whole.position.pmax);
    EXPECT_TRUE(left.velocity.isEmpty());
    EXPECT_FLOAT_EQ(left.velocity.pmax.y, -0.5f);
    EXPECT_FLOAT_EQ(right.velocity.pmin.y, -0.5f);
    EXPECT_FLOAT_EQ(right.velocity.pmin.x, 1.0f);
    EXPECT_EQ(right.velocity.pmax, whole.velocity.pmax);
    // Code 2: the position box on z.
    hair.segment.splitBBox(2, 0.5f, left, right);
    EXPECT_FLOAT_EQ(left.position.pmax.z, 0.5f);
    EXPECT_FLOAT_EQ(right.position.pmin.z, 0.5f);
    EXPECT_EQ(left.velocity.pmax, whole.velocity.pmax);
    EXPECT_EQ(left.startTime, 0.0f);
    EXPECT_EQ(right.endTime, 1.0f);
}

} // namespace
