// The painter drawing into an off-screen buffer (software OpenGL), and the sample geometry.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "viewer/SampleDrawing.h"
#include "viewer/ViewNavigation.h"
#include "viewer/offscreen/OffscreenSurface.h"

namespace lumascope {
namespace {

using QUtils::Vector3;

// Width and height of the off-screen buffer in pixels; pixel (100, 100) is its centre.
constexpr int kSize = 200;

IrradianceSample sampleAt(Vector3 p, Vector3 n, float radius, uint32_t color) {
    IrradianceSample s{};
    s.position[0] = p.x;
    s.position[1] = p.y;
    s.position[2] = p.z;
    s.normal[0] = n.x;
    s.normal[1] = n.y;
    s.normal[2] = n.z;
    s.radius = radius;
    // The 32-bit colour word is copied into color byte by byte, keeping its in-memory byte order.
    std::memcpy(&s.color, &color, 4);
    return s;
}

TEST(SampleGeometry, TangentFrameOfZNormal) {
    Vector3 t1, t2;
    sampleTangentFrame(Vector3{0, 0, 1}, t1, t2);
    // For a z normal, t1 must be the normalized (-0.98432, 0.643782, 0) in the xy plane, and t2
    // the cross product n × t1.
    Vector3 e = QUtils::normalize(Vector3{-0.98432f, 0.643782f, 0});
    EXPECT_NEAR(t1.x, e.x, 1e-6f);
    EXPECT_NEAR(t1.y, e.y, 1e-6f);
    EXPECT_NEAR(t1.z, 0.0f, 1e-6f);
    Vector3 c = QUtils::cross(Vector3{0, 0, 1}, t1);
    EXPECT_NEAR(t2.x, c.x, 1e-6f);
    EXPECT_NEAR(t2.y, c.y, 1e-6f);
    EXPECT_NEAR(t2.z, c.z, 1e-6f);
}

TEST(SampleGeometry, NormalAlongTheFirstReferenceUsesTheSecond) {
    // The z-normal result equals normalize(n × r) for an r of (0.643782, 0.98432, ...); here n
    // points along that r, where the cross product would vanish, so the frame must come from the
    // second reference vector instead.
    Vector3 n = QUtils::normalize(Vector3{0.643782f, 0.98432f, 0.324632f});
    Vector3 t1, t2;
    sampleTangentFrame(n, t1, t2);
    Vector3 e = QUtils::normalize(QUtils::cross(n, Vector3{0.432902f, 0.43223f, 0.908953f}));
    EXPECT_NEAR(t1.x, e.x, 1e-5f);
    EXPECT_NEAR(t1.y, e.y, 1e-5f);
    EXPECT_NEAR(t1.z, e.z, 1e-5f);
    // Beyond matching, t1 and t2 must be perpendicular to n and t2 must have unit length.
    EXPECT_NEAR(QUtils::dot(t1, n), 0.0f, 1e-5f);
    EXPECT_NEAR(QUtils::dot(t2, n), 0.0f, 1e-5f);
    EXPECT_NEAR(QUtils::length(t2), 1.0f, 1e-5f);
}

TEST(SampleGeometry, SizeAndColour) {
    // Both checked values equal the square root of the radius over 5: 5 / 5 = 1 and 10 / 5 = 2.
    EXPECT_FLOAT_EQ(hexagonSize(25.0f), 1.0f);
    EXPECT_FLOAT_EQ(hexagonSize(100.0f), 2.0f);
    GLColor c = sampleColor(sampleAt({}, {0, 0, 1}, 1, 0x81102040)); // bytes 64, 32, 16, 129
    EXPECT_EQ(c.r, 1.0f);
    EXPECT_EQ(c.g, 0.5f);
    EXPECT_EQ(c.b, 0.25f);
    GLColor black = sampleColor(sampleAt({}, {0, 0, 1}, 1, 0));
    EXPECT_EQ(black.r, 0.0f);
    EXPECT_EQ(black.g, 0.0f);
    EXPECT_EQ(black.b, 0.0f);
}

// A painter on a 200 x 200 off-screen buffer, looking along +y at the origin from 10 away.
class OffscreenPainterTest : public testing::Test {
protected:
    OffscreenPainterTest() : surface(kSize, kSize) {}

    void SetUp() override {
        ASSERT_TRUE(surface.valid());
        ASSERT_TRUE(painter.initBitmap(&surface, kSize, kSize));
        // A new painter starts with a far distance of 1000.
        EXPECT_EQ(painter.farDistance(), 1000.0f);
        // 0.25 of 255 is 63.75, read back as 64 within the tolerance of expectColour.
        painter.setClearColor(0.25f, 0.25f, 0.25f);
        ViewPose pose;
        pose.eye = Vector3{0, -10, 0};
        pose.target = Vector3{0, 0, 0};
        CameraFrame f = frameFromPose(pose);
        camera.setFrame(f.position, f.direction, f.up, f.right);
        painter.setCamera(&camera);
    }

    void drawOne(const IrradianceSample& s) {
        painter.beginFrame();
        drawSampleHexagon(painter, s);
        painter.endFrame();
    }

    static void expectColour(OffscreenSurface::Pixel p, int r, int g, int b) {
        // Each channel may differ by up to 2 steps, for rounding in the software rasterizer.
        EXPECT_NEAR(p.r, r, 2);
        EXPECT_NEAR(p.g, g, 2);
        EXPECT_NEAR(p.b, b, 2);
    }

    OffscreenSurface surface;
    GLPainter painter;
    QUtils::PinholeCamera camera;
};

TEST_F(OffscreenPainterTest, EmptyFrameShowsTheClearColour) {
    painter.beginFrame();
    painter.endFrame();
    for (auto [x, y] : {std::pair{0, 0}, std::pair{100, 100}, std::pair{199, 199}})
        expectColour(surface.pixel(x, y), 64, 64, 64);
}

TEST_F(OffscreenPainterTest, HexagonIsDrawnFlatInItsColourWithItsSize) {
    // Radius 25: corners 1 unit from the centre. At distance 10 with a 45-degree view the
    // buffer's half height is 10 tan(22.5 deg) = 4.142 units, so 1 unit is 24.1 pixels; the
    // hexagon's inner radius is cos(30 deg) of that, 20.9 pixels.
    drawOne(sampleAt({0, 0, 0}, {0, -1, 0}, 25.0f, 0x81102040));
    // 100 / (10 × tan 22.5°) = 100 / 4.142 ≈ 24.14 pixels per unit.
    const double pixelsPerUnit = (kSize / 2) / (10 * std::tan(22.5 * 3.14159265358979 / 180));
    // At 12 directions, points 0.8 units out (about 19.3 px) must lie inside the 0.866-unit inner
    // radius and points 1.15 units out (about 27.8 px) outside the 1-unit corners, whatever the
    // hexagon's rotation.
    for (int k = 0; k < 12; ++k) {
        double a = k * 3.14159265358979 / 6 + 0.1;
        int inX = int(std::lround(100 + 0.8 * pixelsPerUnit * std::cos(a)));
        int inY = int(std::lround(100 + 0.8 * pixelsPerUnit * std::sin(a)));
        expectColour(surface.pixel(inX, inY), 255, 128, 64); // unlit: exactly (1, 0.5, 0.25)
        int outX = int(std::lround(100 + 1.15 * pixelsPerUnit * std::cos(a)));
        int outY = int(std::lround(100 + 1.15 * pixelsPerUnit * std::sin(a)));
        expectColour(surface.pixel(outX, outY), 64, 64, 64);
    }
}

TEST_F(OffscreenPainterTest, NearerSampleHidesTheFartherOne) {
    painter.beginFrame();
    drawSampleHexagon(painter, sampleAt({0, 2, 0}, {0, -1, 0}, 25.0f, 0x81102040));
    drawSampleHexagon(painter,
                      sampleAt({0, 0, 0}, {0, -1, 0}, 4.0f, 0x81002000)); // green (0, 0.5, 0)
    painter.endFrame();
    // At distance 12 the orange hexagon has about 100 / (12 × 0.4142) ≈ 20.1 px per unit, so its
    // inner radius of about 17.4 px still covers the pixel 15 right of centre.
    expectColour(surface.pixel(100, 100), 0, 128, 0);
    // Outside the small one, the far orange one shows.
    expectColour(surface.pixel(100 + 15, 100), 255, 128, 64);
}

TEST_F(OffscreenPainterTest, WithoutAFarDistanceNothingIsDrawn) {
    // A far distance of 0 must leave only the clear colour.
    painter.setFarDistance(0.0f);
    drawOne(sampleAt({0, 0, 0}, {0, -1, 0}, 25.0f, 0x81102040));
    expectColour(surface.pixel(100, 100), 64, 64, 64);
}

TEST_F(OffscreenPainterTest, ZeroHeightViewportIsNoError) {
    painter.resize(kSize, 0);
    drawOne(sampleAt({0, 0, 0}, {0, -1, 0}, 25.0f, 0x81102040));
    // A zero-height viewport draws nothing and raises no GL error; restoring the size makes the
    // next frame draw again.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    painter.resize(kSize, kSize);
    drawOne(sampleAt({0, 0, 0}, {0, -1, 0}, 25.0f, 0x81102040));
    expectColour(surface.pixel(100, 100), 255, 128, 64);
}

TEST_F(OffscreenPainterTest, MapPainterDrawsEverySampleOfTheMap) {
    IrradianceMap* map = QUtils::newDefaultIrradianceMap();
    IrradianceSample left = sampleAt({-2, 0, 0}, {0, -1, 0}, 4.0f, 0x81102040);
    IrradianceSample right = sampleAt({2, 0, 0}, {0, -1, 0}, 4.0f, 0x81000040); // red (1, 0, 0)
    map->addSample(&left);
    map->addSample(&right);
    MapPainter mapPainter(painter);
    mapPainter.paint(map);
    const int offset =
        int(std::lround(2 * (kSize / 2) / (10 * std::tan(22.5 * 3.14159265358979 / 180))));
    expectColour(surface.pixel(100 - offset, 100), 255, 128, 64);
    expectColour(surface.pixel(100 + offset, 100), 255, 0, 0);
    expectColour(surface.pixel(100, 100), 64, 64, 64);
    // Painting a null map must still clear the frame to the background colour.
    mapPainter.paint(nullptr);
    expectColour(surface.pixel(100 - offset, 100), 64, 64, 64);
    QUtils::deleteDefaultIrradianceMap(map);
}

} // namespace
} // namespace lumascope
