/*
 * Turns mouse drags into changes of a ViewPose (eye and target) and derives the camera frame from
 * it. Orbit, pan and dolly compute in double. They return false and leave the pose untouched when
 * the result would put the eye straight above or below the target, on it, or not finite, since
 * frameFromPose needs a horizontal view direction. wrapCursor keeps drags going at the screen
 * edges, and fitViewToBox gives the first view.
 */
#include "viewer/ViewNavigation.h"

#include <cmath>

namespace lumascope {

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;
// Orbit turns 0.6 degrees per pixel dragged; kEdge is the wrap margin in pixels.
constexpr double kDragDegrees = 0.6;
constexpr int kEdge = 5;

Vec3 normalised(double x, double y, double z) {
    double len = std::sqrt(x * x + y * y + z * z);
    return Vec3{static_cast<float>(x / len), static_cast<float>(y / len),
                static_cast<float>(z / len)};
}

bool finite(double v) {
    return std::isfinite(v);
}

// The eye is beside the target, not straight above or below it, and both are finite.
bool hasHorizontalOffset(const Vec3& eye, const Vec3& target) {
    double ex = double(eye.x) - target.x;
    double ey = double(eye.y) - target.y;
    return finite(ex) && finite(ey) && ex * ex + ey * ey > 0.0;
}

} // namespace

// right is horizontal and perpendicular to the view direction, and up = right x direction.
// Example: eye (0,-1,0) and target at the origin give direction (0,1,0), right (1,0,0) and up
// (0,0,1).
CameraFrame frameFromPose(const ViewPose& pose) {
    CameraFrame f;
    f.position = pose.eye;
    f.direction = normalised(double(pose.target.x) - pose.eye.x, double(pose.target.y) - pose.eye.y,
                             double(pose.target.z) - pose.eye.z);
    const Vec3& d = f.direction;
    f.right = normalised(d.y, -d.x, 0.0);
    const Vec3& r = f.right;
    // right x direction
    f.up = normalised(double(r.y) * d.z - double(r.z) * d.y, double(r.z) * d.x - double(r.x) * d.z,
                      double(r.x) * d.y - double(r.y) * d.x);
    return f;
}

bool orbitView(ViewPose& pose, int x0, int y0, int x, int y) {
    double ex = double(pose.eye.x) - pose.target.x;
    double ey = double(pose.eye.y) - pose.target.y;
    double ez = double(pose.eye.z) - pose.target.z;
    // A horizontal drag turns the eye about the vertical axis through the target; 150 pixels is 90
    // degrees.
    double a1 = (x0 - x) * kDragDegrees * kDegree;
    double rx = ex * std::cos(a1) - ey * std::sin(a1);
    double ry = ex * std::sin(a1) + ey * std::cos(a1);
    double h = std::sqrt(rx * rx + ry * ry);
    if (!(h > 0.0))
        return false;
    double a2 = (y - y0) * kDragDegrees * kDegree;
    // A vertical drag then turns the eye in its vertical plane: h is the horizontal distance, and
    // h2 turns negative once the eye passes over the top.
    double h2 = h * std::cos(a2) - ez * std::sin(a2);
    double nx = rx / h * h2;
    double ny = ry / h * h2;
    double nz = ez * std::cos(a2) + h * std::sin(a2);
    Vec3 eye{static_cast<float>(pose.target.x + nx), static_cast<float>(pose.target.y + ny),
             static_cast<float>(pose.target.z + nz)};
    // A result above or below the target (exactly, or once rounded to the stored floats) has
    // no horizontal direction left, and every later orbit, pan and camera frame would be
    // undefined.
    if (!hasHorizontalOffset(eye, pose.target) || !finite(eye.z))
        return false;
    pose.eye = eye;
    return true;
}

bool panView(ViewPose& pose, int x0, int y0, int x, int y) {
    double ex = double(pose.eye.x) - pose.target.x;
    double ey = double(pose.eye.y) - pose.target.y;
    double ez = double(pose.eye.z) - pose.target.z;
    double r = std::sqrt(ex * ex + ey * ey + ez * ez);
    // Each pixel moves eye and target together by 0.002 of their distance, so at distance 10 each
    // pixel moves them 0.02. The motion runs along the horizontal right vector (hx, hy) and the
    // unit vector w, which is perpendicular to it and to the eye offset.
    double step = 0.002 * r;
    double t = std::sqrt(ex * ex + ey * ey);
    if (!(t > 0.0))
        return false;
    double hx = ey / t, hy = -ex / t;
    double wx = ez * ex / t, wy = ez * ey / t, wz = -t;
    double wl = std::sqrt(wx * wx + wy * wy + wz * wz);
    wx /= wl;
    wy /= wl;
    wz /= wl;
    double dx = (x - x0) * step, dy = (y - y0) * step;
    double ox = dx * hx - dy * wx;
    double oy = dx * hy - dy * wy;
    double oz = -dy * wz;
    auto move = [&](Vec3& p) {
        p = Vec3{static_cast<float>(p.x + ox), static_cast<float>(p.y + oy),
                 static_cast<float>(p.z + oz)};
    };
    move(pose.eye);
    move(pose.target);
    return true;
}

bool dollyView(ViewPose& pose, int y0, int y) {
    // Each pixel of upward drag scales the eye's distance from the target by 0.99, so 100 pixels
    // give about 0.37; a downward drag moves the eye away.
    double f = std::pow(0.99, double(y0 - y));
    Vec3 eye{static_cast<float>(pose.target.x + f * (double(pose.eye.x) - pose.target.x)),
             static_cast<float>(pose.target.y + f * (double(pose.eye.y) - pose.target.y)),
             static_cast<float>(pose.target.z + f * (double(pose.eye.z) - pose.target.z))};
    // An eye that has reached the target, or run off to infinity, has no view direction, and
    // no later move could bring one back.
    double dx = double(eye.x) - pose.target.x;
    double dy = double(eye.y) - pose.target.y;
    double dz = double(eye.z) - pose.target.z;
    if (!finite(dx) || !finite(dy) || !finite(dz) || !(dx * dx + dy * dy + dz * dz > 0.0))
        return false;
    pose.eye = eye;
    return true;
}

// The origin turns window coordinates into screen ones. A cursor within kEdge of an edge jumps to
// the opposite side, and lastX and lastY shift by the screen size minus kEdge so the next drag
// delta carries on. Example: width 1920 and X 1917 give X 5 and lower lastX by 1915.
CursorWrap wrapCursor(int x, int y, int originX, int originY, int screenWidth, int screenHeight) {
    CursorWrap w;
    int X = x + originX;
    int Y = y + originY;
    w.lastX = x;
    w.lastY = y;
    if (X > screenWidth - kEdge) {
        X = kEdge;
        w.lastX -= screenWidth - kEdge;
        w.warp = true;
    }
    if (Y > screenHeight - kEdge) {
        Y = kEdge;
        w.lastY -= screenHeight - kEdge;
        w.warp = true;
    }
    if (X < kEdge) {
        X = screenWidth - kEdge;
        w.lastX += screenWidth - kEdge;
        w.warp = true;
    }
    if (Y < kEdge) {
        Y = screenHeight - kEdge;
        w.lastY += screenHeight - kEdge;
        w.warp = true;
    }
    w.cursorX = X;
    w.cursorY = Y;
    return w;
}

void PositionBox::add(const float p[3]) {
    if (p[0] < min.x)
        min.x = p[0];
    if (p[1] < min.y)
        min.y = p[1];
    if (p[2] < min.z)
        min.z = p[2];
    if (p[0] > max.x)
        max.x = p[0];
    if (p[1] > max.y)
        max.y = p[1];
    if (p[2] > max.z)
        max.z = p[2];
    // count lets fitViewToBox tell an empty box apart.
    ++count;
}

ViewFit fitViewToBox(const PositionBox& box) {
    ViewFit fit;
    if (box.count == 0)
        return fit;
    // The target is the box's centre and s its diagonal; the eye sits s back along -y and s/2
    // above, with far distance 4s. Example: box (0,0,0)-(3,4,0) gives s 5, eye (1.5,-3,2.5) and
    // far distance 20. A single point gives s 1.
    Vec3 c{(box.min.x + box.max.x) / 2, (box.min.y + box.max.y) / 2, (box.min.z + box.max.z) / 2};
    double dx = double(box.max.x) - box.min.x;
    double dy = double(box.max.y) - box.min.y;
    double dz = double(box.max.z) - box.min.z;
    float s = static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
    if (s == 0.0f)
        s = 1.0f;
    fit.pose.target = c;
    fit.pose.eye = Vec3{c.x, c.y - s, c.z + s / 2};
    fit.farDistance = 4 * s;
    return fit;
}

} // namespace lumascope
