/*
 * Implements the recording graphics window. Every drawing call goes through add, which stores the
 * points in both world and screen space. When the pick limit is on and a hit region is set, add
 * also tests the primitive with hit. hit turns the record into a screen outline with shapeOf,
 * measures it against the region and feeds score, which accumulates whether anything touched, lay
 * inside or lay outside, plus the smallest distance. setHitRegion and clearHitCode reset that
 * accumulation, so checkHitCode and getHitDistance report on everything drawn since the last
 * reset.
 */
#include "standins/host/GraphicsWindow.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

struct P2 {
    float x, y;
};

float dist(P2 a, P2 b) {
    return std::hypot(a.x - b.x, a.y - b.y);
}

// Distance from p to the segment a-b.
float distToSegment(P2 p, P2 a, P2 b) {
    const float dx = b.x - a.x, dy = b.y - a.y;
    const float len2 = dx * dx + dy * dy;
    // t is p's projection onto the line through a and b, clamped to the segment. A zero-length
    // segment uses t = 0, which is the distance to a. Example: a=(0,0), b=(10,0), p=(15,3) gives
    // t=1.5, clamped to 1, so the result is hypot(5,3), about 5.83.
    float t = len2 > 0.0f ? ((p.x - a.x) * dx + (p.y - a.y) * dy) / len2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    return dist(p, {a.x + t * dx, a.y + t * dy});
}

// The sign tells which side of the line o-a the point b lies on; zero means collinear.
float cross(P2 o, P2 a, P2 b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool segmentsCross(P2 a, P2 b, P2 c, P2 d) {
    // A proper crossing needs each segment's endpoints strictly on opposite sides of the other.
    // Otherwise an endpoint that is collinear with the other segment and inside its bounding box
    // counts as touching, so shared endpoints and overlaps are hits.
    const float d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    auto on = [](P2 p, P2 q, P2 r) {
        return std::min(p.x, q.x) <= r.x && r.x <= std::max(p.x, q.x) &&
               std::min(p.y, q.y) <= r.y && r.y <= std::max(p.y, q.y);
    };
    return (d1 == 0 && on(c, d, a)) || (d2 == 0 && on(c, d, b)) || (d3 == 0 && on(a, b, c)) ||
           (d4 == 0 && on(a, b, d));
}

bool inTriangle(P2 p, P2 a, P2 b, P2 c) {
    const float d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
    // The point is inside, or on an edge, when the three signs never disagree, which works for
    // either winding.
    const bool neg = d1 < 0 || d2 < 0 || d3<0, pos = d1> 0 || d2 > 0 || d3 > 0;
    return !(neg && pos);
}

// The primitive as a screen outline: its points and its edges.
struct Shape {
    std::vector<P2> pts;
    std::vector<std::pair<P2, P2>> edges;
    bool area = false; // a filled triangle or a text box
};

Shape shapeOf(const GWRecord& r) {
    Shape s;
    if (r.kind == GWPrimitive::Text) {
        const P2 o{r.screen[0].x, r.screen[0].y};
        // Each character gets a 6 by 12 box, the same as getTextExtents. For example, "abc" gives
        // an 18 by 12 box whose top left is the text point.
        const float w = 6.0f * float(r.text.size()), h = 12.0f;
        s.pts = {o, {o.x + w, o.y}, {o.x + w, o.y + h}, {o.x, o.y + h}};
        s.area = true;
    } else {
        for (const Point3& p : r.screen)
            s.pts.push_back({p.x, p.y});
        s.area = r.kind == GWPrimitive::Triangle;
    }
    const size_t n = s.pts.size();
    // Consecutive points make edges. The closing edge is added only with more than two points, and
    // only for areas or closed polylines. A marker has one point and no edges, so only that point
    // counts.
    for (size_t i = 0; i + 1 < n; ++i)
        s.edges.push_back({s.pts[i], s.pts[i + 1]});
    if (n > 2 && (s.area || r.closed))
        s.edges.push_back({s.pts[n - 1], s.pts[0]});
    return s;
}

bool insideArea(const Shape& s, P2 p) {
    if (!s.area)
        return false;
    if (s.pts.size() == 3)
        return inTriangle(p, s.pts[0], s.pts[1], s.pts[2]);
    // The only four-point area is the text box, built with pts[0] top left and pts[2] bottom
    // right, so a bounds test is enough.
    return p.x >= s.pts[0].x && p.x <= s.pts[2].x && p.y >= s.pts[0].y && p.y <= s.pts[2].y;
}

float distanceTo(const Shape& s, P2 p) {
    if (insideArea(s, p))
        return 0.0f;
    float d = 1e30f;
    for (const P2& q : s.pts)
        d = std::min(d, dist(p, q));
    for (const auto& e : s.edges)
        d = std::min(d, distToSegment(p, e.first, e.second));
    return d;
}

} // namespace

// hr is reset first, so the fields of the other region kinds stay at their defaults. A box is
// normalised, so the drag direction does not matter: p0=(50,10), p1=(20,40) gives left 20, right
// 50, top 10, bottom 40. A circle's radius is the rounded distance: p0=(0,0), p1=(3,4) gives 5.
void MakeHitRegion(HitRegion& hr, int type, int crossing, int epsilon, const IPoint2* p) {
    hr = HitRegion();
    hr.crossing = crossing;
    hr.epsilon = epsilon;
    switch (type) {
    case HITTYPE_BOX:
        hr.type = RECT_RGN;
        hr.left = std::min(p[0].x, p[1].x);
        hr.right = std::max(p[0].x, p[1].x);
        hr.top = std::min(p[0].y, p[1].y);
        hr.bottom = std::max(p[0].y, p[1].y);
        break;
    case HITTYPE_CIRCLE:
        hr.type = CIRCLE_RGN;
        hr.center = p[0];
        hr.radius = int(std::lround(std::hypot(double(p[1].x - p[0].x), double(p[1].y - p[0].y))));
        break;
    default: // point and solid hits
        hr.type = POINT_RGN;
        hr.pt = p[0];
        break;
    }
}

// The object point goes through the node transform to world space, then to screen space.
void GraphicsWindow::transPoint(const Point3* in, Point3* out) const {
    *out = (*in * tm_) * toScreen_;
}

void GraphicsWindow::wTransPoint(const Point3* in, Point3* out) const {
    *out = *in * toScreen_;
}

void GraphicsWindow::setColor(ColorType t, float r, float g, float b) {
    colors_[t] = Point3(r, g, b);
}

// A count of zero or below, or a null array, records nothing.
void GraphicsWindow::polyline(int ct, const Point3* xyz, const Point3*, int closed, const int*) {
    if (ct > 0 && xyz)
        add(GWPrimitive::Polyline, ct, xyz, true, nullptr, closed != 0, LINE_COLOR);
}

void GraphicsWindow::segment(const Point3* xyz, int) {
    polyline(2, xyz, nullptr, 0, nullptr);
}

void GraphicsWindow::triangle(const Point3* xyz, const Point3*) {
    add(GWPrimitive::Triangle, 3, xyz, true, nullptr, true, FILL_COLOR);
}

void GraphicsWindow::triangleN(const Point3* xyz, const Point3* nor, const Point3*) {
    add(GWPrimitive::Triangle, 3, xyz, true, nor, true, FILL_COLOR);
}

void GraphicsWindow::marker(const Point3* xyz, MarkerType type) {
    add(GWPrimitive::Marker, 1, xyz, true, nullptr, false, LINE_COLOR, nullptr, int(type));
}

void GraphicsWindow::text(const Point3* xyz, const char* s) {
    add(GWPrimitive::Text, 1, xyz, true, nullptr, false, TEXT_COLOR, s);
}

void GraphicsWindow::wText(const Point3* xyz, const char* s) {
    // The point is already in screen space; add derives its world position through the inverse of
    // worldToScreen.
    add(GWPrimitive::Text, 1, xyz, false, nullptr, false, TEXT_COLOR, s);
}

void GraphicsWindow::getTextExtents(const char* s, SIZE* sp) const {
    // A null string has width 0.
    sp->cx = 6 * int(s ? std::strlen(s) : 0);
    sp->cy = 12;
}

void GraphicsWindow::add(GWPrimitive kind, int n, const Point3* pts, bool objectSpace,
                         const Point3* nor, bool closed, ColorType colour, const char* s, int mk) {
    GWRecord r;
    r.kind = kind;
    r.closed = closed;
    // The colour in force at draw time is copied, so a later setColor leaves existing records
    // unchanged.
    r.color = colors_[colour];
    r.text = s ? s : "";
    r.marker = mk;
    r.rndLimits = limits_;
    const Matrix3 screenToWorld = Inverse(toScreen_);
    for (int i = 0; i < n; ++i) {
        Point3 w, sc;
        if (objectSpace) {
            w = pts[i] * tm_;
            sc = w * toScreen_;
        } else {
            sc = pts[i];
            w = sc * screenToWorld;
        }
        r.world.push_back(w);
        r.screen.push_back(sc);
        if (nor)
            r.normals.push_back(nor[i]);
    }
    // The hit test runs before the record is stored; the record is kept whether or not it hits.
    if ((limits_ & GW_PICK) && haveRegion_)
        hit(r);
    records_.push_back(std::move(r));
}

void GraphicsWindow::hit(const GWRecord& r) {
    const Shape s = shapeOf(r);
    const HitRegion& h = region_;
    if (h.type == POINT_RGN) {
        const float d = distanceTo(s, {float(h.pt.x), float(h.pt.y)});
        score(false, d <= float(h.epsilon), d);
        return;
    }
    // With no points, allInside stays true.
    bool allInside = true, touches = false;
    if (h.type == RECT_RGN) {
        auto in = [&](P2 p) {
            return p.x >= h.left && p.x <= h.right && p.y >= h.top && p.y <= h.bottom;
        };
        const P2 c[4] = {{float(h.left), float(h.top)},
                         {float(h.right), float(h.top)},
                         {float(h.right), float(h.bottom)},
                         {float(h.left), float(h.bottom)}};
        // allInside needs every outline point inside the rectangle; touches needs only one.
        for (const P2& p : s.pts) {
            allInside = allInside && in(p);
            touches = touches || in(p);
        }
        // Edges that cross the rectangle's border catch primitives passing through it with no
        // point inside. The loop stops once a touch is found.
        for (const auto& e : s.edges)
            for (int i = 0; i < 4 && !touches; ++i)
                touches = segmentsCross(e.first, e.second, c[i], c[(i + 1) % 4]);
        // A rectangle lying wholly inside a triangle or text box is caught by testing one of its
        // corners.
        touches = touches || insideArea(s, c[0]);
    } else { // CIRCLE_RGN
        const P2 c{float(h.center.x), float(h.center.y)};
        // allInside tests only the outline points. touches uses the nearest distance from the
        // centre, which is 0 when the centre lies inside an area.
        for (const P2& p : s.pts)
            allInside = allInside && dist(p, c) <= float(h.radius);
        touches = distanceTo(s, c) <= float(h.radius);
    }
    // Crossing selection needs only a touch. Window selection marks each primitive as inside or
    // outside. Both pass distance 0.
    if (h.crossing)
        score(false, touches, 0.0f);
    else
        score(allInside, allInside, 0.0f);
}

// The first touch sets bestDistance_ regardless of its old value; later touches keep the minimum.
// Every call marks inside or outside, so a single outside primitive makes window selection fail.
void GraphicsWindow::score(bool inside, bool touches, float distance) {
    if (touches) {
        if (!anyHit_ || distance < bestDistance_)
            bestDistance_ = distance;
        anyHit_ = true;
    }
    if (inside)
        anyInside_ = true;
    else
        anyOutside_ = true;
}

// A null region turns hit testing off. In either case the accumulated results are cleared.
void GraphicsWindow::setHitRegion(const HitRegion* r) {
    haveRegion_ = r != nullptr;
    if (r)
        region_ = *r;
    clearHitCode();
}

void GraphicsWindow::clearHitCode() {
    anyHit_ = anyInside_ = anyOutside_ = false;
    bestDistance_ = 0.0f;
}

BOOL GraphicsWindow::checkHitCode() const {
    if (!haveRegion_)
        return FALSE;
    // Window selection needs something inside and nothing outside, so with nothing drawn it
    // reports no hit.
    if (region_.type != POINT_RGN && !region_.crossing)
        return anyInside_ && !anyOutside_;
    return anyHit_;
}

DWORD GraphicsWindow::getHitDistance() const {
    // The distance is rounded to the nearest pixel. It is always 0 for rectangle and circle
    // regions, since their scores carry 0.
    return checkHitCode() ? DWORD(std::lround(bestDistance_)) : 0;
}
