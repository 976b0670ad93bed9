#pragma once
// The viewport's graphics window, as a recorder. Drawing calls are recorded with their points
// in world and screen space, so tests can check what an object drew; with the pick limit on,
// they are instead tested against the current hit region, the way the host hit-tests objects.
//
// Screen space: an object point p goes to p * transform * worldToScreen; x and y are pixels
// (y downwards), z the depth. worldToScreen is the identity unless a test sets another.
//
// Hit regions: a point region (a pixel and an epsilon) hits a primitive within epsilon pixels
// of it; a rectangle or circle region with crossing hits a primitive that reaches into it;
// without crossing (window selection) the object is hit only when everything it drew lies
// inside the region.
#include <string>
#include <vector>

#include "standins/host/Color.h"
#include "standins/host/Matrix3.h"

enum ColorType { LINE_COLOR, FILL_COLOR, TEXT_COLOR, CLEAR_COLOR };

enum MarkerType {
    POINT_MRKR = 0,
    HOLLOW_BOX_MRKR = 1,
    PLUS_SIGN_MRKR = 2,
    ASTERISK_MRKR = 3,
    X_MRKR = 4,
    BIG_BOX_MRKR = 5,
    CIRCLE_MRKR = 6,
    TRIANGLE_MRKR = 7,
    DIAMOND_MRKR = 8,
};

// Rendering limits.
constexpr DWORD GW_WIREFRAME = 0x1;
constexpr DWORD GW_ILLUM = 0x2;
constexpr DWORD GW_FLAT = 0x4;
constexpr DWORD GW_Z_BUFFER = 0x20;
constexpr DWORD GW_BACKCULL = 0x100;
constexpr DWORD GW_PICK = 0x1000;

// Hit-test types handed to HitTest, and the region kinds made from them.
constexpr int HITTYPE_POINT = 1;
constexpr int HITTYPE_BOX = 2;
constexpr int HITTYPE_CIRCLE = 3;
constexpr int HITTYPE_SOLID = 4;

constexpr int POINT_RGN = 0x1;
constexpr int RECT_RGN = 0x2;
constexpr int CIRCLE_RGN = 0x4;

struct HitRegion {
    int type = POINT_RGN;
    int crossing = 1;
    int epsilon = 0;
    IPoint2 pt;                                   // POINT_RGN
    int left = 0, top = 0, right = 0, bottom = 0; // RECT_RGN
    IPoint2 center;                               // CIRCLE_RGN
    int radius = 0;
};

// The region for a hit test of the given type from its points: a point region at p[0]; a box
// from p[0] to p[1]; a circle around p[0] through p[1]. A solid hit is a point region.
void MakeHitRegion(HitRegion& hr, int type, int crossing, int epsilon, const IPoint2* p);

enum class GWPrimitive { Polyline, Triangle, Marker, Text };

struct GWRecord {
    GWPrimitive kind;
    std::vector<Point3> world;   // points in world space
    std::vector<Point3> screen;  // points in screen space
    std::vector<Point3> normals; // triangle normals as given
    bool closed = false;         // a closed polyline
    Point3 color;                // line, fill or text colour in force
    std::string text;
    int marker = 0;
    DWORD rndLimits = 0;
};

class GraphicsWindow {
public:
    void setTransform(const Matrix3& m) { tm_ = m; }
    Matrix3 getTransform() const { return tm_; }
    void setWorldToScreen(const Matrix3& m) { toScreen_ = m; }
    Matrix3 getWorldToScreen() const { return toScreen_; }
    // Object point (under the current transform) to screen space.
    void transPoint(const Point3* in, Point3* out) const;
    // World point to screen space.
    void wTransPoint(const Point3* in, Point3* out) const;

    void setColor(ColorType t, float r, float g, float b);
    void setColor(ColorType t, const Point3& c) { setColor(t, c.x, c.y, c.z); }
    Point3 getColor(ColorType t) const { return colors_[t]; }

    void setRndLimits(DWORD l) { limits_ = l; }
    DWORD getRndLimits() const { return limits_; }

    // Lines through ct points (closed: back to the first); rgb and es are accepted and
    // ignored.
    void polyline(int ct, const Point3* xyz, const Point3* rgb, int closed, const int* es);
    // One line between xyz[0] and xyz[1].
    void segment(const Point3* xyz, int vis);
    void triangle(const Point3* xyz, const Point3* rgb);
    void triangleN(const Point3* xyz, const Point3* nor, const Point3* uvw);
    void marker(const Point3* xyz, MarkerType type);
    // Text at an object point, or at a screen point (wText); the point is the text's top left.
    void text(const Point3* xyz, const char* s);
    void wText(const Point3* xyz, const char* s);
    // Every character is 6 by 12 pixels.
    void getTextExtents(const char* s, SIZE* sp) const;

    void setHitRegion(const HitRegion* r);
    void clearHitCode();
    // Whether what was drawn since clearHitCode hits the region.
    BOOL checkHitCode() const;
    // Smallest screen distance of a hit (0 inside an area), 0 without a hit.
    DWORD getHitDistance() const;

    const std::vector<GWRecord>& records() const { return records_; }
    void clearRecords() { records_.clear(); }

private:
    void add(GWPrimitive kind, int n, const Point3* pts, bool objectSpace, const Point3* nor,
             bool closed, ColorType colour, const char* s = nullptr, int mk = 0);
    void hit(const GWRecord& r);
    void score(bool inside, bool touches, float distance);

    Matrix3 tm_, toScreen_;
    Point3 colors_[4];
    DWORD limits_ = GW_Z_BUFFER | GW_ILLUM;
    HitRegion region_;
    bool haveRegion_ = false;
    bool anyHit_ = false, anyInside_ = false, anyOutside_ = false;
    float bestDistance_ = 0.0f;
    std::vector<GWRecord> records_;
};
