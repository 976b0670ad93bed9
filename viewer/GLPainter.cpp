/*
 * Draws the viewer's frames with OpenGL immediate mode onto a GLSurface. initBitmap or
 * attachWindow picks the surface and makes its context current, and resize and setCamera record
 * state that beginFrame applies. The draw calls then send primitives, and endFrame waits for
 * OpenGL and presents the frame. A new size waits in viewportPending_ until the context is current
 * at the next frame.
 */
#include "viewer/GLPainter.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace lumascope {

namespace {

void vertex(const QUtils::Vector3& p) {
    glVertex3f(p.x, p.y, p.z);
}
void normal(const QUtils::Vector3& n) {
    glNormal3f(n.x, n.y, n.z);
}

} // namespace

bool GLPainter::initBitmap(GLSurface* bitmap, int width, int height) {
    farDistance_ = 1000.0f;
    surface_ = bitmap;
    bitmap_ = true;
    width_ = width;
    height_ = height;
    // The surface is kept even when its context cannot be made current; the caller is told by
    // false.
    if (!surface_ || !surface_->makeCurrent())
        return false;
    glViewport(0, 0, width, height);
    viewportPending_ = false;
    return true;
}

bool GLPainter::attachWindow(GLSurface* window) {
    surface_ = window;
    bitmap_ = false;
    if (!surface_ || !surface_->makeCurrent())
        return false;
    surface_->size(width_, height_);
    // The viewport is set at the first beginFrame.
    viewportPending_ = true;
    return true;
}

void GLPainter::setClearColor(float r, float g, float b) {
    glClearColor(r, g, b, 1.0f);
    glClearDepth(10000.0);
}

void GLPainter::setCamera(QUtils::PinholeCamera* camera) {
    camera_ = camera;
}

void GLPainter::resize() {
    if (surface_) {
        int w = 0, h = 0;
        surface_->size(w, h);
        resize(w, h);
    }
}

void GLPainter::resize(int width, int height) {
    width_ = width;
    height_ = height;
    // The context may not be current outside a frame; the viewport follows at beginFrame.
    viewportPending_ = true;
}

void GLPainter::beginFrame() {
    if (surface_)
        surface_->makeCurrent();
    if (viewportPending_) {
        glViewport(0, 0, width_, height_);
        viewportPending_ = false;
    }
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A window shrunk to no height has no aspect ratio; nothing of it is visible anyway.
    double aspect = height_ > 0 ? double(width_) / double(height_) : 1.0;
    // The near plane is a thousandth of the far one: a far distance of 1000 gives a near plane of
    // 1.
    gluPerspective(45.0, aspect, 0.001 * farDistance_, farDistance_);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // With no camera the view is from the origin along +y, with +z up.
    QUtils::Vector3 p, r{1, 0, 0}, u{0, 0, 1}, d{0, 1, 0};
    if (camera_) {
        p = camera_->position;
        r = camera_->right;
        u = camera_->up;
        d = camera_->direction;
    }
    gluLookAt(p.x, p.y, p.z, p.x + d.x, p.y + d.y, p.z + d.z, u.x, u.y, u.z);

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glCullFace(GL_BACK);
    // The cull face is set but culling stays off, so both sides of every triangle are drawn.
    glDisable(GL_CULL_FACE);

    glEnable(GL_LIGHTING);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    // Two-sided lighting lights back faces with their normals flipped.
    glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
    const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);

    // The positional lights sit one unit behind the eye and one unit above it, one to the right
    // and one to the left. They are set after the view matrix is loaded because OpenGL transforms
    // a light's position by the current modelview matrix.
    QUtils::Vector3 l0 = p + r + u - d;
    QUtils::Vector3 l1 = p - r + u - d;
    const GLfloat pos0[4] = {l0.x, l0.y, l0.z, 1.0f};
    const GLfloat pos1[4] = {l1.x, l1.y, l1.z, 1.0f};
    const GLfloat colour0[4] = {0.5f, 0.5f, 0.4f, 1.0f};
    const GLfloat colour1[4] = {0.4f, 0.4f, 0.5f, 1.0f};
    glLightfv(GL_LIGHT0, GL_POSITION, pos0);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, colour0);
    glLightfv(GL_LIGHT0, GL_SPECULAR, colour0);
    glLightfv(GL_LIGHT1, GL_POSITION, pos1);
    glLightfv(GL_LIGHT1, GL_DIFFUSE, colour1);
    glLightfv(GL_LIGHT1, GL_SPECULAR, colour1);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHT1);

    // With colour material on, each glColor sets the ambient and diffuse material, so the colours
    // of the draw calls are lit.
    glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
    glEnable(GL_COLOR_MATERIAL);
    const GLfloat specular[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 50.0f);
}

void GLPainter::endFrame() {
    // glFinish returns only once drawing is complete, before the surface shows the frame.
    glFinish();
    if (surface_)
        surface_->present();
}

void GLPainter::drawLine(const Point& a, const Point& b, const GLColor& color) {
    // Lighting is switched on each call because it stays as the last draw call left it.
    glDisable(GL_LIGHTING);
    glColor3f(color.r, color.g, color.b);
    glBegin(GL_LINES);
    vertex(a);
    vertex(b);
    glEnd();
}

void GLPainter::drawLitLine(const Point& a, const Point& b, const Point& normalA,
                            const Point& normalB, const GLColor& color) {
    glEnable(GL_LIGHTING);
    glColor3f(color.r, color.g, color.b);
    glBegin(GL_LINES);
    normal(normalA);
    vertex(a);
    normal(normalB);
    vertex(b);
    glEnd();
}

void GLPainter::drawLitTriangle(const Point& a, const Point& b, const Point& c,
                                const Point& normalA, const Point& normalB, const Point& normalC,
                                const GLColor& color) {
    glEnable(GL_LIGHTING);
    glColor3f(color.r, color.g, color.b);
    glBegin(GL_TRIANGLES);
    normal(normalA);
    vertex(a);
    normal(normalB);
    vertex(b);
    normal(normalC);
    vertex(c);
    glEnd();
}

void GLPainter::drawFlatTriangle(const Point& a, const Point& b, const Point& c,
                                 const GLColor& color) {
    glDisable(GL_LIGHTING);
    glColor3f(color.r, color.g, color.b);
    glBegin(GL_TRIANGLES);
    vertex(a);
    vertex(b);
    vertex(c);
    glEnd();
}

// Without a surface, beginFrame and endFrame skip making the context current and presenting.
void GLPainter::releaseContext() {
    if (surface_)
        surface_->releaseCurrent();
    surface_ = nullptr;
    bitmap_ = false;
}

} // namespace lumascope
