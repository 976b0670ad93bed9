/*
 * Checks a thin-lens camera: its default fields, the orthonormal frame lookAt builds, what
 * setFrame and setValues store, the rays getRay makes, project and projectPoint as its inverse,
 * depth along the view direction, the direction derivatives getRay writes, and how the samples s1
 * and s2 become points on round, bladed and anisotropic apertures. Most tests start from
 * viewerCamera, so results are in pixels of a 640 by 480 image seen from a frame that is not
 * aligned with the axes.
 */
#include "common/PinholeCamera.h"

#include <gtest/gtest.h>

#include <cmath>

using QUtils::PinholeCamera;
using QUtils::Ray;
using QUtils::Vector3;

namespace {

// Float approximation of pi, close enough for the 1e-5 tolerances on angles below.
constexpr float kPi = 3.14159265f;

void expectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-5f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// A camera as the viewer sets one up: 2 tan(fov / 2) / width and its negative.
PinholeCamera viewerCamera() {
    PinholeCamera c;
    c.imageWidth = 640.0f;
    c.imageHeight = 480.0f;
    // With the default field of view of about pi/4, tan(pi/8) is about 0.4142, so the scale is
    // about 2 * 0.4142 / 640 = 0.001294 per pixel; the vertical scale is its negative, flipping
    // the sense of y.
    c.horizontalScale = 2.0f * std::tan(c.fieldOfView / 2.0f) / c.imageWidth;
    c.verticalScale = -c.horizontalScale;
    // A tilted view, from (1, -10, 2) towards (0, 0, 0.5), so an error in any one component of the
    // frame shows up.
    c.lookAt({1.0f, -10.0f, 2.0f}, {0.0f, 0.0f, 0.5f}, {0.0f, 0.0f, 1.0f});
    return c;
}

TEST(PinholeCamera, Construction) {
    PinholeCamera c;
    EXPECT_EQ(c.position, Vector3(0, 0, 0));
    EXPECT_EQ(c.right, Vector3(1, 0, 0));
    EXPECT_EQ(c.up, Vector3(0, 0, 1));
    EXPECT_EQ(c.direction, Vector3(0, 1, 0));
    EXPECT_EQ(c.lensExponent, 1.0f);
    EXPECT_EQ(c.apertureAnisotropy, 0.0f);
    // The float nearest pi/4; an exact compare holds only while the default is written with the
    // same value.
    EXPECT_EQ(c.fieldOfView, 0.7853982f);
    EXPECT_EQ(c.imageWidth, 320.0f);
    EXPECT_EQ(c.imageHeight, 400.0f);
}

TEST(PinholeCamera, LookAtBuildsAnOrthonormalFrame) {
    PinholeCamera c;
    c.lookAt({0, -10, 0}, {0, 0, 0}, {0, 0, 1});
    expectNear(c.position, {0, -10, 0});
    expectNear(c.direction, {0, 1, 0});
    expectNear(c.right, {1, 0, 0});
    expectNear(c.up, {0, 0, 1});

    // For a general view only the invariants are checked: unit axes, right and up perpendicular to
    // the direction, and up keeping the positive z of the hint.
    c.lookAt({3, 4, 5}, {-1, 2, 0}, {0, 0, 1});
    EXPECT_NEAR(QUtils::length(c.direction), 1.0f, 1e-6f);
    EXPECT_NEAR(QUtils::length(c.right), 1.0f, 1e-6f);
    EXPECT_NEAR(QUtils::length(c.up), 1.0f, 1e-6f);
    EXPECT_NEAR(QUtils::dot(c.right, c.direction), 0.0f, 1e-6f);
    EXPECT_NEAR(QUtils::dot(c.up, c.direction), 0.0f, 1e-6f);
    EXPECT_GT(c.up.z, 0.0f);
}

TEST(PinholeCamera, SetFrameAndValuesAreStored) {
    PinholeCamera c;
    c.setFrame({1, 2, 3}, {0, 0, -1}, {0, 1, 0}, {1, 0, 0});
    EXPECT_EQ(c.position, Vector3(1, 2, 3));
    EXPECT_EQ(c.direction, Vector3(0, 0, -1));
    EXPECT_EQ(c.up, Vector3(0, 1, 0));
    EXPECT_EQ(c.right, Vector3(1, 0, 0));
    c.setValues(7, 8, 9);
    EXPECT_EQ(c.values[0], 7u);
    EXPECT_EQ(c.values[2], 9u);
}

TEST(PinholeCamera, PinholeRaysStartAtThePosition) {
    PinholeCamera c = viewerCamera();
    c.focusDistance = 5.0f;
    for (float s1 : {0.0f, 0.3f, 0.99f}) {
        for (float s2 : {0.0f, 0.5f, 0.9f}) {
            Ray ray;
            // The lens radius is left at its default, and the ray still starts at the position for
            // every s1, s2 pair.
            EXPECT_EQ(c.getRay(100.0, 50.0, s1, s2, &ray, nullptr), 1);
            expectNear(ray.origin, c.position);
        }
    }
    Ray centre;
    c.getRay(320.0, 240.0, 0.4f, 0.7f, &centre, nullptr);
    // Pixel (320, 240) is the centre of the 640 by 480 image, so its ray runs straight along the
    // view direction.
    expectNear(centre.direction, c.direction);
}

TEST(PinholeCamera, ProjectInvertsGetRay) {
    PinholeCamera c = viewerCamera();
    for (double x : {0.0, 17.5, 320.0, 639.0}) {
        for (double y : {0.0, 240.0, 401.25}) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            Ray ray;
            c.getRay(x, y, 0.0f, 0.0f, &ray, nullptr);
            // A point 7.5 units along the ray must project back to the pixel it came from, and
            // projectPoint adds 1 / depth as z.
            const Vector3 p = ray.origin + ray.direction * 7.5f;
            float px = -1.0f;
            float py = -1.0f;
            c.project(p, &px, &py);
            EXPECT_NEAR(px, x, 2e-3);
            EXPECT_NEAR(py, y, 2e-3);
            const Vector3 q = c.projectPoint(p);
            EXPECT_NEAR(q.x, x, 2e-3);
            EXPECT_NEAR(q.y, y, 2e-3);
            EXPECT_NEAR(q.z, 1.0f / c.getDepth(p), 1e-6);
        }
    }
}

TEST(PinholeCamera, ProjectOfPointsNotInFront) {
    PinholeCamera c = viewerCamera();
    float x = -1.0f;
    float y = -1.0f;
    // A point behind the camera gives (0, 0) rather than a mirrored pixel.
    c.project(c.position - c.direction * 3.0f + c.right, &x, &y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    // On the camera's own plane: depth 0, no division.
    x = y = -1.0f;
    c.project(c.position + c.right * 2.0f, &x, &y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
    x = y = -1.0f;
    c.project(c.position, &x, &y);
    EXPECT_EQ(x, 0.0f);
    EXPECT_EQ(y, 0.0f);
}

TEST(PinholeCamera, Depth) {
    PinholeCamera c = viewerCamera();
    // Depth counts only the part along the direction: 4 here despite the offset of 9 along up, and
    // negative behind the camera.
    EXPECT_NEAR(c.getDepth(c.position + c.direction * 4.0f + c.up * 9.0f), 4.0f, 1e-5f);
    EXPECT_NEAR(c.getDepth(c.position - c.direction * 2.0f), -2.0f, 1e-5f);
}

// The derivatives of the unit direction along x and y, against central differences.
TEST(PinholeCamera, DerivativesMatchFiniteDifferences) {
    PinholeCamera c = viewerCamera();
    c.lensRadius = 0.2f;
    c.focusDistance = 6.0f;
    const double h = 0.25;
    for (double x : {10.0, 320.0, 600.0}) {
        for (double y : {30.0, 250.0}) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            Ray ray;
            float d[12];
            for (float& v : d)
                v = 99.0f;
            // The 99s show any entry left unwritten. The first six come back zero; 6 to 8 are the
            // derivative of the unit direction along x, and 9 to 11 along y.
            c.getRay(x, y, 0.6f, 0.3f, &ray, d);
            for (int i = 0; i < 6; ++i)
                EXPECT_EQ(d[i], 0.0f);
            Ray xp, xm, yp, ym;
            c.getRay(x + h, y, 0.6f, 0.3f, &xp, nullptr);
            c.getRay(x - h, y, 0.6f, 0.3f, &xm, nullptr);
            c.getRay(x, y + h, 0.6f, 0.3f, &yp, nullptr);
            c.getRay(x, y - h, 0.6f, 0.3f, &ym, nullptr);
            // Central difference with h = 0.25 pixel: (f(x + h) - f(x - h)) / (2h).
            const Vector3 fx = (xp.direction - xm.direction) / static_cast<float>(2 * h);
            const Vector3 fy = (yp.direction - ym.direction) / static_cast<float>(2 * h);
            expectNear({d[6], d[7], d[8]}, fx, 2e-5f);
            expectNear({d[9], d[10], d[11]}, fy, 2e-5f);
            // And they are not trivially zero.
            EXPECT_GT(QUtils::length({d[6], d[7], d[8]}), 1e-4f);
        }
    }
}

// Lens offset of a ray, in the camera's right/up axes.
void lensOffset(PinholeCamera& c, float s1, float s2, float* ox, float* oy) {
    Ray ray;
    c.getRay(0.0, 0.0, s1, s2, &ray, nullptr);
    // The lens offset is measured from the position and projected onto right and up.
    const Vector3 o = ray.origin - c.position;
    *ox = QUtils::dot(o, c.right);
    *oy = QUtils::dot(o, c.up);
}

TEST(PinholeCamera, RoundAperture) {
    PinholeCamera c = viewerCamera();
    c.lensRadius = 0.5f;
    c.focusDistance = 3.0f;
    float ox, oy;
    // The radius is sqrt(s1^lensExponent) * R and the angle is 2 pi s2. With s1 = 1 and s2 = 0.25
    // that is a quarter turn at the full 0.5, so (0, 0.5). With s1 = 0.25 and s2 = 0.5 it is a
    // half turn at 0.25, so (-0.25, 0).
    lensOffset(c, 1.0f, 0.25f, &ox, &oy);
    EXPECT_NEAR(ox, 0.0f, 1e-5f);
    EXPECT_NEAR(oy, 0.5f, 1e-5f);
    lensOffset(c, 0.25f, 0.5f, &ox, &oy); // radius sqrt(0.25) = 0.5 of R
    EXPECT_NEAR(ox, -0.25f, 1e-5f);
    EXPECT_NEAR(oy, 0.0f, 1e-5f);
    c.lensExponent = 2.0f; // sqrt(0.25^2) = 0.25 of R
    lensOffset(c, 0.25f, 0.0f, &ox, &oy);
    EXPECT_NEAR(ox, 0.125f, 1e-5f);

    // Every lens point sees the point on the focus plane through the pixel.
    c.lensExponent = 1.0f;
    Ray pin;
    c.getRay(100.0, 200.0, 0.0f, 0.0f, &pin, nullptr);
    // The pinhole ray's point at depth 3, the focus distance: the ray length is 3 divided by the
    // cosine between the ray and the view direction.
    const Vector3 focus =
        pin.origin + pin.direction * (3.0f / QUtils::dot(pin.direction, c.direction));
    for (float s2 : {0.1f, 0.45f, 0.8f}) {
        Ray ray;
        c.getRay(100.0, 200.0, 0.7f, s2, &ray, nullptr);
        // Each lens ray is cut with the plane at that depth; all of them must meet at the focus
        // point.
        const float t =
            QUtils::dot(focus - ray.origin, c.direction) / QUtils::dot(ray.direction, c.direction);
        expectNear(ray.origin + ray.direction * t, focus, 1e-4f);
    }
}

TEST(PinholeCamera, BladedAperture) {
    PinholeCamera c = viewerCamera();
    c.lensRadius = 2.0f;
    c.focusDistance = 3.0f;
    // blades = 1 switches to a hexagonal aperture. At s1 = 1, s2 runs along its outline: s2 = 0 is
    // a corner at angle 0 and distance R, 1/12 is the middle of the first edge at pi/6 and R
    // cos(pi/6), and 1/6 is the next corner at pi/3.
    c.blades = 1;
    c.bladeCount = 6;
    c.bladeRotation = 0.0f;
    float ox, oy;
    lensOffset(c, 1.0f, 0.0f, &ox, &oy);
    EXPECT_NEAR(ox, 2.0f, 1e-5f);
    EXPECT_NEAR(oy, 0.0f, 1e-5f);
    lensOffset(c, 1.0f, 1.0f / 12.0f, &ox, &oy); // midpoint of the first edge
    EXPECT_NEAR(std::hypot(ox, oy), 2.0f * std::cos(kPi / 6.0f), 1e-5f);
    EXPECT_NEAR(std::atan2(oy, ox), kPi / 6.0f, 1e-5f);
    lensOffset(c, 1.0f, 1.0f / 6.0f, &ox, &oy); // second corner
    EXPECT_NEAR(ox, 2.0f * std::cos(kPi / 3.0f), 1e-5f);
    EXPECT_NEAR(oy, 2.0f * std::sin(kPi / 3.0f), 1e-5f);
    // A rotation of pi/2 turns the first corner onto the up axis.
    c.bladeRotation = kPi / 2.0f;
    lensOffset(c, 1.0f, 0.0f, &ox, &oy);
    EXPECT_NEAR(ox, 0.0f, 1e-5f);
    EXPECT_NEAR(oy, 2.0f, 1e-5f);
}

TEST(PinholeCamera, ApertureAnisotropy) {
    struct Case {
        float g;
        float xScale;
        float yScale;
    };
    // g = 0.5 scales x by 2 and y by 0.5, -0.5 does the opposite, and 0 leaves the circle
    // unchanged.
    const Case cases[] = {{0.5f, 2.0f, 0.5f}, {-0.5f, 0.5f, 2.0f}, {0.0f, 1.0f, 1.0f}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.g);
        PinholeCamera c = viewerCamera();
        c.lensRadius = 1.0f;
        c.focusDistance = 2.0f;
        c.apertureAnisotropy = k.g;
        const float s2 = 0.125f; // 45 degrees: both offsets sqrt(0.5)
        float ox, oy;
        lensOffset(c, 1.0f, s2, &ox, &oy);
        EXPECT_NEAR(ox, std::sqrt(0.5f) * k.xScale, 1e-5f);
        EXPECT_NEAR(oy, std::sqrt(0.5f) * k.yScale, 1e-5f);
    }
}

} // namespace
