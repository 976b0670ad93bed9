/*
 * Snaps a mouse point through the inverse world-to-screen matrix, then zeroes z; without a
 * viewport the raw screen coordinates come back. A preview only increments a counter.
 */
#include "standins/host/ViewportSnap.h"

#include "standins/host/ViewExp.h"

namespace {
int previews = 0;
}

Point3 SnapPoint(ViewExp* vpt, const IPoint2& m) {
    const Point3 screen(float(m.x), float(m.y), 0.0f);
    if (!vpt)
        return screen;
    const Matrix3 toWorld = Inverse(vpt->getGW()->getWorldToScreen());
    Point3 p = toWorld.PointTransform(screen);
    p.z = 0.0f;
    return p;
}

void SnapPreview(ViewExp*, const IPoint2&) {
    ++previews;
}

int SnapPreviewCount() {
    return previews;
}
