#pragma once
// What the window logic asks of the painter: one whole frame of a map's samples, seen
// through the view camera. The OpenGL implementation is MapPainter (SampleDrawing.h).
#include "common/PinholeCamera.h"

class IrradianceMap;

namespace lumascope {

class ViewPainter {
public:
    virtual ~ViewPainter() = default;
    virtual void setCamera(QUtils::PinholeCamera* camera) = 0;
    virtual void setClearColor(float r, float g, float b) = 0;
    virtual void setFarDistance(float distance) = 0;
    // The window's drawing area has a new size.
    virtual void resize(int width, int height) = 0;
    // Clears the frame and, when a map is given, draws every sample of it.
    virtual void paint(IrradianceMap* map) = 0;
};

} // namespace lumascope
