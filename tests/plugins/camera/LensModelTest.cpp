/*
 * Tests the pure lens functions lensRay and lensFieldOfView on camera records built by hand in
 * metres. lensRay maps a screen point (sx, sy) and a lens sample (u1, u2) to a ray from a point on
 * the aperture towards the focus point. The tests cover the pinhole case, aperture shaping by
 * centre bias, blades and anisotropy, the quadratic and cubic distortion models, manual and
 * automatic lens shift, degenerate image distances and cos-fourth vignetting. lensFieldOfView is
 * checked against the angle its edge rays should span.
 */
#include "plugins/camera/LensModel.h"

#include <cmath>

#include <gtest/gtest.h>

using namespace QUtils;

namespace {

constexpr double kPi = 3.14159265358979323846;
// Axes of a camera whose back axis is world +Z, so it looks straight down; only the vertical-view
// test uses them.
const Vector3 kLevelY(0.0f, 1.0f, 0.0f);
const Vector3 kLevelZ(0.0f, 0.0f, 1.0f);
// A camera level with the horizon, looking along world +Y (Z up).
const Vector3 kUprightY(0.0f, 0.0f, 1.0f);
// The camera's Z axis points back along world -Y, so its view direction -Z is world +Y.
const Vector3 kUprightZ(0.0f, -1.0f, 0.0f);

// The default camera at 1 unit = 1 m: 36 mm gate, 40 mm lens at f/8, focused at 200.
CameraTimeSample defaultRecord() {
    CameraTimeSample r;
    r.filmWidth = 0.036f;
    r.focalLength = 0.04f;
    r.fNumber = 8.0f;
    // Focal length over f-number: 0.04 / 8 = 0.005 m, so the lens radius the aperture tests scale
    // by is 0.0025.
    r.apertureDiameter = 0.005f;
    r.focusDistance = 200.0f;
    // Thin-lens image distance d f / (d - f) for d = 200 and f = 0.04, just above 0.04 m.
    r.imageDistance = static_cast<float>(200.0 * 0.04 / (200.0 - 0.04));
    r.zoomFactor = 1.0f;
    return r;
}

// Fixes the upright axes so tests vary only the record and the samples; u1 = 0 puts the ray origin
// at the lens centre in these tests.
LensRay ray(const CameraTimeSample& r, double sx, double sy, double u1 = 0.0, double u2 = 0.0,
            bool rendering = true, int* valid = nullptr, CameraColor* vignetting = nullptr) {
    return lensRay(r, sx, sy, u1, u2, kUprightY, kUprightZ, rendering, valid, vignetting);
}

double length2(const Vector3& v) {
    // Only x and y are summed, giving the squared radial distance of a lens point from the axis.
    return double(v.x) * v.x + double(v.y) * v.y;
}

// The screen x of the image edge, magnified onto the focus plane.
double edgeOnFocusPlane(const CameraTimeSample& r, double sx) {
    // The film coordinate sx * filmWidth is multiplied by the magnification -focusDistance /
    // imageDistance and divided by zoom. For sx = 0.5 and no zoom this is about -90 at focus 200.
    return sx * r.filmWidth * (-double(r.focusDistance) / r.imageDistance) / r.zoomFactor;
}

TEST(LensRay, CentreRayRunsAlongTheAxis) {
    // 7 is not one of the named distortion types, yet the centre ray must be the same for it too.
    for (int type : {kQuadraticDistortion, kCubicDistortion, 7}) {
        CameraTimeSample r = defaultRecord();
        r.distortionType = type;
        r.distortionAmount = 0.3f;
        int valid = -1;
        // u1 = 0 selects the lens centre whatever u2 is, so 0.7 must not move the origin.
        const LensRay l = ray(r, 0.0, 0.0, 0.0, 0.7, true, &valid);
        EXPECT_EQ(valid, 1) << type;
        EXPECT_EQ(l.origin, Vector3(0.0f, 0.0f, 0.0f)) << type;
        EXPECT_EQ(l.direction.x, 0.0f) << type;
        EXPECT_EQ(l.direction.y, 0.0f) << type;
        EXPECT_EQ(l.direction.z, -200.0f) << type;
    }
}

TEST(LensRay, FocusPointMapsTheScreenInverted) {
    const CameraTimeSample r = defaultRecord();
    // rendering = false; the focus point is the film point times -200 / imageDistance, which
    // inverts the image.
    const LensRay l = ray(r, 0.25, -0.1, 0.0, 0.0, false);
    const double m = -200.0 / r.imageDistance;
    EXPECT_NEAR(l.direction.x, 0.25 * 0.036 * m, 1e-4);
    EXPECT_NEAR(l.direction.y, -0.1 * 0.036 * m, 1e-4);
    EXPECT_LT(l.direction.x, 0.0f); // the screen's left (sx > 0) maps to negative x
    EXPECT_NEAR(l.direction.z, -200.0f, 1e-4);
}

// Without a lens sample the ray starts on the axis, so blade count, anisotropy and u2 must not
// change it.
TEST(LensRay, NoLensSampleIsAPinholeWhateverTheAperture) {
    const LensRay reference = ray(defaultRecord(), 0.2, 0.1);
    struct Case {
        int blades;
        float anisotropy;
        double u2;
    } cases[] = {{0, 0.0f, 0.0}, {0, 0.5f, 0.3}, {5, -0.5f, 0.9}, {-3, 0.2f, 0.5}, {7, 0.0f, 0.99}};
    for (const Case& c : cases) {
        CameraTimeSample r = defaultRecord();
        r.bladeCount = c.blades;
        r.apertureAnisotropy = c.anisotropy;
        r.bladeRotation = 0.4f;
        const LensRay l = ray(r, 0.2, 0.1, 0.0, c.u2);
        EXPECT_EQ(l.origin, Vector3(0.0f, 0.0f, 0.0f)) << c.blades;
        EXPECT_EQ(l.direction, reference.direction) << c.blades;
    }
}

TEST(LensRay, CenterBiasShapesTheRadius) {
    struct Case {
        float bias;
        double u1;
        double rho;
    } cases[] = {{0.0f, 0.36, 0.6},
                 {1.0f, 0.0625, 0.5},
                 {-1.0f, 0.3, 0.3},
                 {3.0f, 0.0625, std::pow(0.0625, 0.125)}};
    for (const Case& c : cases) {
        CameraTimeSample r = defaultRecord();
        r.centerBias = c.bias;
        const LensRay l = ray(r, 0.0, 0.0, c.u1, 0.2);
        EXPECT_NEAR(std::sqrt(length2(l.origin)), c.rho * 0.0025, 1e-9) << c.bias;
        EXPECT_EQ(l.origin.z, 0.0f);
    }
}

TEST(LensRay, BladesGiveAPolygon) {
    CameraTimeSample r = defaultRecord();
    r.bladeCount = 5;
    // u1 = 0.64 gives a polygon radius of 0.8; with five blades the corners lie at multiples of 72
    // degrees, the first at angle 0.
    const double rho = std::sqrt(0.64);
    const LensRay corner = ray(r, 0.0, 0.0, 0.64, 0.0);
    EXPECT_NEAR(corner.origin.x, rho * 0.0025, 1e-9);
    EXPECT_NEAR(corner.origin.y, 0.0, 1e-9);
    // u2 = 0.1 is halfway along the first edge, between the corners at 0 and 72 degrees.
    const LensRay edge = ray(r, 0.0, 0.0, 0.64, 0.1);
    const double a = 2.0 * kPi / 5.0;
    EXPECT_NEAR(edge.origin.x, rho * 0.0025 * (1.0 + std::cos(a)) / 2.0, 1e-9);
    EXPECT_NEAR(edge.origin.y, rho * 0.0025 * std::sin(a) / 2.0, 1e-9);
    // The rotation turns the corners.
    r.bladeRotation = 0.5f;
    const LensRay turned = ray(r, 0.0, 0.0, 0.64, 0.0);
    // A rotation of 0.5 radians moves the first corner to angle 0.5.
    EXPECT_NEAR(turned.origin.x, rho * 0.0025 * std::cos(0.5), 1e-9);
    EXPECT_NEAR(turned.origin.y, rho * 0.0025 * std::sin(0.5), 1e-9);
}

// A blade count below 1 cannot make a polygon; the aperture is the circle.
TEST(LensRay, NonPositiveBladeCountIsCircular) {
    // This reference keeps the default blade count; the comparisons are exact, so negative counts
    // must give bit-identical origins to it.
    CameraTimeSample circle = defaultRecord();
    for (int blades : {-1, -5}) {
        CameraTimeSample r = defaultRecord();
        r.bladeCount = blades;
        for (double u2 : {0.0, 0.3, 0.77}) {
            const LensRay l = ray(r, 0.1, 0.1, 0.5, u2);
            const LensRay c = ray(circle, 0.1, 0.1, 0.5, u2);
            EXPECT_EQ(l.origin, c.origin) << blades << " " << u2;
            EXPECT_TRUE(std::isfinite(l.origin.x) && std::isfinite(l.origin.y));
        }
    }
}

TEST(LensRay, AnisotropySqueezesTheAperture) {
    const LensRay round = ray(defaultRecord(), 0.0, 0.0, 0.5, 0.125);
    struct Case {
        float alpha;
        double sx, sy;
    } cases[] = {{0.5f, 2.0, 0.5}, {-0.5f, 0.5, 2.0}, {0.75f, 4.0, 0.25}};
    for (const Case& c : cases) {
        CameraTimeSample r = defaultRecord();
        r.apertureAnisotropy = c.alpha;
        const LensRay l = ray(r, 0.0, 0.0, 0.5, 0.125);
        EXPECT_NEAR(l.origin.x, round.origin.x * c.sx, 1e-9) << c.alpha;
        EXPECT_NEAR(l.origin.y, round.origin.y * c.sy, 1e-9) << c.alpha;
    }
}

TEST(LensRay, AllLensSamplesMeetAtTheFocusPoint) {
    CameraTimeSample r = defaultRecord();
    r.bladeCount = 6;
    r.centerBias = 0.5f;
    const LensRay pin = ray(r, -0.3, 0.2);
    for (double u1 : {0.1, 0.5, 0.99})
        for (double u2 : {0.0, 0.4, 0.8}) {
            const LensRay l = ray(r, -0.3, 0.2, u1, u2);
            // The direction is the vector from the lens point to the focus point, not a unit
            // vector, so origin + direction is the focus point itself.
            EXPECT_NEAR(l.origin.x + l.direction.x, pin.direction.x, 1e-4);
            EXPECT_NEAR(l.origin.y + l.direction.y, pin.direction.y, 1e-4);
            EXPECT_EQ(l.direction.z, pin.direction.z);
        }
}

TEST(LensRay, QuadraticDistortionBendsTheFocusSurface) {
    CameraTimeSample r = defaultRecord();
    r.distortionAmount = 1.0f;
    // For sx = 0.4, px is about -72; with k = 1 the focus depth becomes sqrt(200² - k px²).
    const double px = edgeOnFocusPlane(r, 0.4);
    const LensRay l = ray(r, 0.4, 0.0);
    EXPECT_NEAR(l.direction.z, -std::sqrt(200.0 * 200.0 - px * px), 1e-3);

    // Beyond the surface's reach the ray is invalid and has no depth.
    r.distortionAmount = static_cast<float>(200.0 * 200.0 / (px * px));
    int valid = -1;
    const LensRay out = ray(r, 0.4, 0.0, 0.0, 0.0, true, &valid);
    EXPECT_EQ(valid, 0);
    EXPECT_EQ(out.direction.z, -0.0f);
    r.distortionAmount *= 2.0f;
    ray(r, 0.4, 0.0, 0.0, 0.0, true, &valid);
    EXPECT_EQ(valid, 0);
}

// The cubic model scales the focus point's depth by 1/t, t the root of t - k q t^3 = 1 nearest
// the undistorted 1 (barrel for k > 0, pincushion for k < 0).
TEST(LensRay, CubicDistortionSolvesItsEquation) {
    struct Case {
        float k;
        double sx, sy;
    } cases[] = {{0.05f, 0.5, 0.0}, {0.1f, 0.5, 0.0},  {0.02f, 0.3, -0.2},
                 {-0.2f, 0.5, 0.0}, {-1.0f, 0.4, 0.3}, {-50.0f, 0.1, 0.0}};
    for (const Case& c : cases) {
        CameraTimeSample r = defaultRecord();
        r.distortionType = kCubicDistortion;
        r.distortionAmount = c.k;
        int valid = -1;
        const LensRay l = ray(r, c.sx, c.sy, 0.0, 0.0, false, &valid);
        ASSERT_EQ(valid, 1) << c.k;
        const double t = 200.0 / -l.direction.z;
        // q is the squared screen radius, scaled so that the image edge sx = 0.5 gives q = 1.
        const double q = 4.0 * (c.sx * c.sx + c.sy * c.sy);
        EXPECT_NEAR(t - c.k * q * t * t * t, 1.0, 1e-5) << c.k;
        EXPECT_GT(t, 0.0);
        // For these k, barrel roots lie between 1 and 1.5 and pincushion roots lie below 1, so the
        // depth shrinks or grows accordingly.
        if (c.k > 0.0f) {
            EXPECT_TRUE(t > 1.0 && t < 1.5) << c.k << " t " << t;
        } else {
            EXPECT_LT(t, 1.0) << c.k;
        }
    }
}

TEST(LensRay, CubicDistortionThresholdsAndFailures) {
    const LensRay plain = ray(defaultRecord(), 0.5, 0.0);
    CameraTimeSample r = defaultRecord();
    r.distortionType = kCubicDistortion;
    r.distortionAmount = 0.5e-6f; // below the threshold: no distortion
    // Compared exactly: below the threshold the cubic model must reproduce the undistorted
    // direction bit for bit.
    EXPECT_EQ(ray(r, 0.5, 0.0).direction, plain.direction);
    r.distortionAmount = 0.5f; // k q beyond 4/27: the only real root is negative
    int valid = -1;
    const LensRay l = ray(r, 0.5, 0.0, 0.0, 0.0, true, &valid);
    EXPECT_EQ(valid, 0);
    EXPECT_EQ(l.direction.z, -0.0f);
}

TEST(LensRay, VerticalShiftTiltsTheFocusSurfaceWhileRendering) {
    CameraTimeSample r = defaultRecord();
    const LensRay plain = ray(r, 0.2, -0.15);
    r.verticalShift = 1.0f;
    // While not rendering the shift is ignored, so the editing view stays unshifted.
    const LensRay editing = ray(r, 0.2, -0.15, 0.0, 0.0, false);
    EXPECT_EQ(editing.direction, plain.direction);
    const LensRay shifted = ray(r, 0.2, -0.15, 0.0, 0.0, true);
    // With shift 1, the focus point's y is divided by sqrt(1 + 1²) and its depth moves by that
    // amount; x is kept.
    const double py = plain.direction.y / std::sqrt(2.0);
    EXPECT_FLOAT_EQ(shifted.direction.x, plain.direction.x);
    EXPECT_NEAR(shifted.direction.y, py, 1e-4);
    EXPECT_NEAR(shifted.direction.z, plain.direction.z - py, 1e-4);
}

// The automatic shift is the tangent of the camera's tilt, positive looking upwards: a camera
// pitched by 20 degrees gets the shift tan 20, pitched by -20 degrees -tan 20.
TEST(LensRay, AutomaticShiftFollowsTheTilt) {
    for (double degrees : {20.0, -20.0, 5.0}) {
        // Looking along world +Y tilted up by the pitch: the camera's Z axis points backwards.
        const double pitch = degrees * kPi / 180.0;
        const Vector3 y(0.0f, static_cast<float>(-std::sin(pitch)),
                        static_cast<float>(std::cos(pitch)));
        const Vector3 z(0.0f, static_cast<float>(-std::cos(pitch)),
                        static_cast<float>(-std::sin(pitch)));
        CameraTimeSample manual = defaultRecord();
        manual.verticalShift = static_cast<float>(std::tan(pitch));
        CameraTimeSample automatic = defaultRecord();
        automatic.autoVerticalShift = 1;
        automatic.verticalShift = 5.0f; // not used for the geometry
        // lensRay is called directly because the ray() helper fixes the upright axes.
        const LensRay a = lensRay(automatic, 0.1, 0.2, 0.0, 0.0, y, z, true, nullptr, nullptr);
        const LensRay m = lensRay(manual, 0.1, 0.2, 0.0, 0.0, y, z, true, nullptr, nullptr);
        EXPECT_NEAR(a.direction.y, m.direction.y, 1e-3) << degrees;
        EXPECT_NEAR(a.direction.z, m.direction.z, 1e-3) << degrees;
    }
}

// Looking straight down (or up) the tilt has no finite correction: no shift rather than NaN.
TEST(LensRay, AutomaticShiftOfAVerticalViewIsZero) {
    CameraTimeSample r = defaultRecord();
    r.autoVerticalShift = 1;
    const LensRay plain = ray(defaultRecord(), 0.3, 0.2);
    // With the level axes the view is straight down, so the tilt's tangent has no finite value.
    const LensRay l = lensRay(r, 0.3, 0.2, 0.0, 0.0, kLevelY, kLevelZ, true, nullptr, nullptr);
    EXPECT_EQ(l.direction, plain.direction);
    EXPECT_FALSE(std::isnan(lensFieldOfView(r, true)));
    EXPECT_EQ(lensFieldOfView(r, true), lensFieldOfView(defaultRecord(), true));
}

TEST(LensRay, DegenerateImageDistance) {
    CameraTimeSample r = defaultRecord();
    // A near-zero image distance would make the magnification enormous. The ray must come back
    // invalid and zeroed, and the vignetting colour must stay as passed.
    r.imageDistance = 0.5e-6f;
    int valid = -1;
    CameraColor c{0.5f, 0.5f, 0.5f};
    const LensRay l = ray(r, 0.2, 0.2, 0.5, 0.5, true, &valid, &c);
    EXPECT_EQ(valid, 0);
    EXPECT_EQ(l.origin, Vector3());
    EXPECT_EQ(l.direction, Vector3());
    EXPECT_EQ(c.r, 0.5f);
    for (float e : {NAN, INFINITY, -INFINITY}) {
        r.imageDistance = e;
        valid = -1;
        const LensRay l = ray(r, 0.2, 0.2, 0.5, 0.5, true, &valid, &c);
        EXPECT_EQ(valid, 0) << e;
        EXPECT_EQ(l.direction, Vector3()) << e;
        EXPECT_EQ(c.g, 0.5f) << e;
    }
}

TEST(LensRay, VignettingIsCosFourth) {
    const CameraTimeSample r = defaultRecord();
    CameraColor c{1.0f, 0.5f, 2.0f};
    // At the screen centre the off-axis angle is 0, so the colour must come back exactly
    // unchanged.
    ray(r, 0.0, 0.0, 0.0, 0.0, true, nullptr, &c);
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 0.5f);
    EXPECT_EQ(c.b, 2.0f);

    struct Case {
        double sx, sy;
        float amount;
    } cases[] = {{0.5, 0.0, 1.0f}, {0.3, -0.3, 1.0f}, {0.5, 0.28, 0.4f}, {0.5, 0.3, 30.0f}};
    for (const Case& k : cases) {
        CameraTimeSample v = r;
        v.vignettingAmount = k.amount;
        const double fx = k.sx * r.filmWidth, fy = k.sy * r.filmWidth;
        // Angle of the film point off the axis, as seen from the lens at the image distance.
        const double angle = std::atan(std::sqrt(fx * fx + fy * fy) / r.imageDistance);
        const double cos4 = std::pow(std::cos(angle), 4);
        // The amount blends between no falloff and full cos^4; at (0.5, 0.3) with amount 30 the
        // blend goes below zero, so the factor clamps to 0.
        const double factor = std::max(1.0 - k.amount + k.amount * cos4, 0.0);
        CameraColor col{1.0f, 1.0f, 1.0f};
        ray(v, k.sx, k.sy, 0.0, 0.0, true, nullptr, &col);
        EXPECT_NEAR(col.g, factor, 1e-6) << k.sx << " " << k.amount;
    }
    // No amount, no vignetting.
    CameraTimeSample none = r;
    none.vignettingAmount = 0.0f;
    CameraColor col{1.0f, 1.0f, 1.0f};
    ray(none, 0.5, 0.3, 0.0, 0.0, true, nullptr, &col);
    EXPECT_EQ(col.r, 1.0f);
}

TEST(LensFieldOfView, DefaultsZoomAndDistortion) {
    const CameraTimeSample r = defaultRecord();
    EXPECT_NEAR(lensFieldOfView(r, true), 0.8455582f, 2e-7f);
    EXPECT_NEAR(lensFieldOfView(r, false), 0.8455582f, 2e-7f);

    // Half the image width on the focus plane, about 90 at distance 200.
    const double half = -edgeOnFocusPlane(r, 0.5);
    CameraTimeSample zoomed = r;
    zoomed.zoomFactor = 2.0f;
    // Zoom 2 halves the half width, so the angle is 2 atan(45 / 200).
    EXPECT_NEAR(lensFieldOfView(zoomed, true), 2.0 * std::atan(half / 2.0 / 200.0), 1e-6);

    CameraTimeSample quadratic = r;
    quadratic.distortionAmount = 1.0f;
    // With quadratic k = 1 the edge's depth is sqrt(200² - half²) instead of 200.
    EXPECT_NEAR(lensFieldOfView(quadratic, true),
                2.0 * std::atan(half / std::sqrt(200.0 * 200.0 - half * half)), 1e-6);

    // Cubic with k = 0.1 at the edge (q = 1): t solves t - 0.1 t^3 = 1.
    double t = 1.0;
    // Newton iteration from the undistorted root 1; 50 steps are far more than it needs to
    // converge.
    for (int i = 0; i < 50; ++i)
        t -= (t - 0.1 * t * t * t - 1.0) / (1.0 - 0.3 * t * t);
    CameraTimeSample cubic = r;
    cubic.distortionType = kCubicDistortion;
    cubic.distortionAmount = 0.1f;
    EXPECT_NEAR(lensFieldOfView(cubic, true), 2.0 * std::atan(half * t / 200.0), 1e-6);
}

// Tiny or zero zoom would widen the view without bound; both must give the same capped value,
// compared exactly.
TEST(LensFieldOfView, NeverBeyondTheLimit) {
    CameraTimeSample r = defaultRecord();
    r.zoomFactor = 1e-6f;
    EXPECT_EQ(lensFieldOfView(r, true), 3.1101768f);
    r.zoomFactor = 0.0f;
    EXPECT_EQ(lensFieldOfView(r, true), 3.1101768f);
}

} // namespace
