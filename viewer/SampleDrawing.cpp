/*
 * Draws each sample of an irradiance map as a flat hexagon. The sample's normal gives two
 * tangents, its radius the hexagon's size and its packed RGBE colour the fill. MapPainter walks
 * the map with a SampleDrawer inside one painter frame.
 */
#include "viewer/SampleDrawing.h"

#include <cmath>

namespace lumascope {

namespace {

using QUtils::Vector3;

constexpr Vector3 kReference1{0.643782f, 0.98432f, 0.324632f};
constexpr Vector3 kReference2{0.432902f, 0.43223f, 0.908953f};
constexpr double kTwoPi = 6.28318530717958647692;

} // namespace

void sampleTangentFrame(const Vector3& normal, Vector3& t1, Vector3& t2) {
    Vector3 c = QUtils::cross(normal, kReference1);
    // A squared cross length under 1e-12 means the normal is nearly parallel to the first
    // reference, so the second reference is used.
    if (QUtils::dot(c, c) < 1e-12f)
        c = QUtils::cross(normal, kReference2);
    t1 = QUtils::normalize(c);
    t2 = QUtils::normalize(QUtils::cross(normal, t1));
}

float hexagonSize(float radius) {
    // Example: radius 4 gives 0.4.
    return 0.2f * std::sqrt(radius);
}

GLColor sampleColor(const IrradianceSample& sample) {
    float c[3];
    unpackRGBE(sample.color, c);
    return GLColor{c[0], c[1], c[2]};
}

void drawSampleHexagon(GLPainter& painter, const IrradianceSample& sample) {
    Vector3 p{sample.position[0], sample.position[1], sample.position[2]};
    Vector3 n{sample.normal[0], sample.normal[1], sample.normal[2]};
    Vector3 t1, t2;
    sampleTangentFrame(n, t1, t2);
    float size = hexagonSize(sample.radius);
    GLColor colour = sampleColor(sample);
    // Six triangles fan out from the centre, with corner i at i times 60 degrees from t1 towards
    // t2.
    for (int i = 0; i < 6; ++i) {
        double a = i * kTwoPi / 6;
        double b = (i + 1) * kTwoPi / 6;
        Vector3 ca = p + size * (float(std::cos(a)) * t1 + float(std::sin(a)) * t2);
        Vector3 cb = p + size * (float(std::cos(b)) * t1 + float(std::sin(b)) * t2);
        painter.drawFlatTriangle(p, ca, cb, colour);
    }
}

int SampleDrawer::visit(IrradianceSample* sample) {
    drawSampleHexagon(painter_, *sample);
    return 1;
}

void MapPainter::paint(IrradianceMap* map) {
    painter_.beginFrame();
    // A null map still gives a cleared frame.
    if (map) {
        SampleDrawer drawer(painter_);
        map->enumerate(0, &drawer);
    }
    painter_.endFrame();
}

} // namespace lumascope
