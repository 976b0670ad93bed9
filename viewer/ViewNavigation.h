#pragma once
// The viewer's view: eye and target, the camera frame derived from them, the three mouse
// moves (orbit, pan, dolly), the cursor wrap at the screen edges and the fit of a view to a
// box of sample positions. Pure arithmetic, no window and no map.

#include "common/Vector3.h"

namespace lumascope {

using Vec3 = QUtils::Vector3;

struct ViewPose {
    Vec3 eye{0.0f, -200.0f, 100.0f};
    Vec3 target{0.0f, 0.0f, 0.0f};
};

// Horizontal field of view of the viewer's camera (pi/4).
inline constexpr float kViewFieldOfView = 0.7853982f;

// World up is +z: direction = normalise(target - eye), right = normalise((d.y, -d.x, 0)),
// up = normalise(right x direction).
struct CameraFrame {
    Vec3 position;
    Vec3 right;
    Vec3 up;
    Vec3 direction;
};
CameraFrame frameFromPose(const ViewPose& pose);

// Mouse moves from the last position (x0, y0) to (x, y), client coordinates. Each answers
// false and leaves the pose untouched when the move is undefined or would leave a view
// without a direction: orbit and pan when the view looks straight up or down (no
// horizontal direction to turn or slide along), orbit when it would end so, dolly when the
// eye would reach the target or overflow.
bool orbitView(ViewPose& pose, int x0, int y0, int x, int y);
bool panView(ViewPose& pose, int x0, int y0, int x, int y);
bool dollyView(ViewPose& pose, int y0, int y);

// Keeps a drag going past the screen edges: when the cursor comes within 5 pixels of an
// edge it is moved to the opposite side and the last position shifts by the same screen
// span, so the next move continues smoothly.
struct CursorWrap {
    bool warp = false; // the cursor has to be moved
    int cursorX = 0;   // where to, in screen coordinates
    int cursorY = 0;
    int lastX = 0; // the drag's new last position, client coordinates
    int lastY = 0;
};
CursorWrap wrapCursor(int x, int y, int originX, int originY, int screenWidth, int screenHeight);

// Axis-aligned box of sample positions, grown one point at a time.
struct PositionBox {
    Vec3 min{1e20f, 1e20f, 1e20f};
    Vec3 max{-1e20f, -1e20f, -1e20f};
    long long count = 0;
    void add(const float p[3]);
};

// The view that shows a whole box: target at its centre, the eye back and up by the box's
// diagonal s (s = 1 for a box of zero size), far distance 4 s. An empty box keeps the
// default pose and a far distance of 1000.
struct ViewFit {
    ViewPose pose;
    float farDistance = 1000.0f;
};
ViewFit fitViewToBox(const PositionBox& box);

} // namespace lumascope
