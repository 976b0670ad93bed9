#pragma once
// A viewport as plug-ins see it while drawing and hit testing: its graphics window and the
// measures that keep icons a constant size on screen. The measures are settable, so tests can
// pick them; by default an icon unit is one world unit.
#include "standins/host/GraphicsWindow.h"

class ViewExp {
public:
    GraphicsWindow* getGW() { return &gw_; }

    // World width of the viewport at a world point (default 360).
    float GetVPWorldWidth(const Point3&) const { return worldWidth_; }
    void SetVPWorldWidth(float w) { worldWidth_ = w; }
    // The host's size setting for objects that do not scale with the view (default 1).
    float NonScalingObjectSize() const { return nonScaling_; }
    void SetNonScalingObjectSize(float s) { nonScaling_ = s; }
    // World size of the screen at a world point (default 360).
    float GetScreenScaleFactor(const Point3&) const { return screenScale_; }
    void SetScreenScaleFactor(float s) { screenScale_ = s; }

private:
    GraphicsWindow gw_;
    float worldWidth_ = 360.0f;
    float nonScaling_ = 1.0f;
    float screenScale_ = 360.0f;
};

// Viewport-colour queries of the host's user interface.
constexpr int COLOR_SELECTION = 0;
constexpr int COLOR_FREEZE = 1;
constexpr int COLOR_LIGHT_OBJ = 2;
constexpr int COLOR_CAMERA_OBJ = 3;
constexpr int COLOR_TARGET_LINE = 4;
constexpr int COLOR_CAMERA_CONE = 5;

// The colour of a user-interface element (components 0..1).
Point3 GetUIColor(int which);
