#pragma once
// The viewer's OpenGL painter: OpenGL 1.1 immediate mode with GLU for the projection.
// Each frame is beginFrame (clear, projection and view from the camera, depth test,
// two lights), any number of lines and triangles, then endFrame.
//
// The painter draws into a GLSurface: the window's double-buffered drawing area, or an
// off-screen buffer (initBitmap). The surface, and so the context, is used by one thread.
#include "common/PinholeCamera.h"

namespace lumascope {

// A drawing area with its OpenGL context.
class GLSurface {
public:
    virtual ~GLSurface() = default;
    virtual bool makeCurrent() = 0;
    // Shows the finished frame (swaps buffers, or nothing for a surface that is shown by its
    // toolkit after drawing).
    virtual void present() = 0;
    virtual void releaseCurrent() = 0;
    // Current size of the drawing area in pixels.
    virtual void size(int& width, int& height) = 0;
};

struct GLColor {
    float r;
    float g;
    float b;
};

class GLPainter {
public:
    using Point = QUtils::Vector3;

    GLPainter() = default;
    virtual ~GLPainter() = default;
    GLPainter(const GLPainter&) = delete;
    GLPainter& operator=(const GLPainter&) = delete;

    // Off-screen rendering into the given buffer of width x height pixels; far distance 1000.
    virtual bool initBitmap(GLSurface* bitmap, int width, int height);
    // glClearColor(r, g, b, 1) and glClearDepth(10000).
    virtual void setClearColor(float r, float g, float b);
    virtual void setCamera(QUtils::PinholeCamera* camera);
    // Unlit line in the colour.
    virtual void drawLine(const Point& a, const Point& b, const GLColor& color);
    // Lit line, a normal before each vertex.
    virtual void drawLitLine(const Point& a, const Point& b, const Point& normalA,
                             const Point& normalB, const GLColor& color);
    // Lit triangle, a normal before each vertex.
    virtual void drawLitTriangle(const Point& a, const Point& b, const Point& c,
                                 const Point& normalA, const Point& normalB, const Point& normalC,
                                 const GLColor& color);

    // Takes the window's drawing area: makes its context current and records its size.
    bool attachWindow(GLSurface* window);
    void beginFrame();
    // glFinish, then the surface shows the frame.
    void endFrame();
    // Takes the drawing area's new size as the viewport.
    void resize();
    void resize(int width, int height);
    void setFarDistance(float distance) { farDistance_ = distance; }
    float farDistance() const { return farDistance_; }
    // Unlit triangle in the colour.
    void drawFlatTriangle(const Point& a, const Point& b, const Point& c, const GLColor& color);
    void releaseContext();

    int width() const { return width_; }
    int height() const { return height_; }

private:
    GLSurface* surface_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    bool bitmap_ = false;
    bool viewportPending_ = false;
    QUtils::PinholeCamera* camera_ = nullptr;
    float farDistance_ = 0.0f;
};

} // namespace lumascope
