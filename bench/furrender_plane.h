#pragma once
// The fur benchmarks' source mesh: a 10 x 8 plane at z = 0 of 25 x 20 cells, two triangles a
// cell (1000 faces).
#include "platform/qrender/RenderDriver.h"
#include "platform/quon/GenericPrimitive.h"
#include "tests/support/GridMesh.h"
#include "tests/support/TestObjects.h"

#include <vector>

namespace furbench {

constexpr int kCols = 25, kRows = 20;

inline Mesh plane() {
    return qktest::gridMesh(kCols, kRows, 10.0f / float(kCols));
}

// The camera above the plane's centre, tilted by about 30 degrees, looking down at the fur.
inline void lookDownAtThePlane(QUtils::RenderSettings& s) {
    const float c = 0.8660254f, sn = 0.5f;
    s.cameraToWorld.m[0] = QUtils::Vector(1, 0, 0);
    s.cameraToWorld.m[1] = QUtils::Vector(0, c, sn);
    s.cameraToWorld.m[2] = QUtils::Vector(0, -sn, c);
    s.cameraToWorld.offs = QUtils::Vector(5, -4.0f, 14.0f);
    s.fieldOfView = 0.7f;
}

// An expansion context that keeps the children one expansion registers.
struct CollectChildren : QUtils::ExpansionContext {
    std::vector<QUtils::StaticPrimitive*> children;
    int next = 0;
    void aboutToCollapse(int, QUtils::GenericPrimitive*) override {}
    int reserveIds(int n) override { return (next += n) - n; }
    int registerChild(int, QUtils::StaticPrimitive* c, QUtils::GenericPrimitive*, int) override {
        children.push_back(c);
        return 1;
    }
    int registerChild(int, QUtils::MovingPrimitive*, QUtils::GenericPrimitive*, int) override {
        return 0;
    }
    int unregisterChild(int, QUtils::GenericPrimitive*) override { return 1; }
};

} // namespace furbench
