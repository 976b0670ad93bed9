#pragma once
// Drawing of irradiance samples: every sample is a flat, unlit hexagon in its colour, lying
// in the sample's tangent plane, with corners 0.2 sqrt(radius) from its position.
#include "irradiance/IrradianceMap.h"
#include "viewer/GLPainter.h"
#include "viewer/ViewPainter.h"

namespace lumascope {

// Unit tangents t1, t2 of a normal N: t1 = normalise(N x V1), falling back to a second
// reference vector when N is (nearly) parallel to V1; t2 = normalise(N x t1).
void sampleTangentFrame(const QUtils::Vector3& normal, QUtils::Vector3& t1, QUtils::Vector3& t2);

// Distance of the hexagon's corners from the sample's position: 0.2 sqrt(radius).
float hexagonSize(float radius);

GLColor sampleColor(const IrradianceSample& sample);

void drawSampleHexagon(GLPainter& painter, const IrradianceSample& sample);

// The walk callback that draws every sample it visits.
class SampleDrawer : public IrradianceSampleCallback {
public:
    explicit SampleDrawer(GLPainter& painter) : painter_(painter) {}
    int visit(IrradianceSample* sample) override;

private:
    GLPainter& painter_;
};

// The window's painter: a GLPainter frame with every sample of the map drawn as a hexagon.
class MapPainter : public ViewPainter {
public:
    explicit MapPainter(GLPainter& painter) : painter_(painter) {}
    void setCamera(QUtils::PinholeCamera* camera) override { painter_.setCamera(camera); }
    void setClearColor(float r, float g, float b) override { painter_.setClearColor(r, g, b); }
    void setFarDistance(float distance) override { painter_.setFarDistance(distance); }
    void resize(int width, int height) override { painter_.resize(width, height); }
    void paint(IrradianceMap* map) override;

private:
    GLPainter& painter_;
};

} // namespace lumascope
