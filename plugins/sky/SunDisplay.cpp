/*
 * Draws the sun's viewport icon, hit-tests it, and bounds it. The shared sizes are taken from the
 * distance between the sun node and its target. Display and HitTest draw the same icon; HitTest
 * does so in pick mode. The bounding boxes enclose what Display draws, including the photon
 * cylinder shown while the sun is selected.
 */
#include "plugins/sky/SunDisplay.h"

#include <cmath>

#include "plugins/sky/QuonSun.h"
#include "plugins/sky/SunParamBlock.h"
#include "standins/host/GraphicsWindow.h"
#include "standins/host/NodeTarget.h"
#include "standins/host/ViewExp.h"

namespace {

constexpr float kTwoPi = 6.2831855f;
// The sun's radius over its distance, both in km; the disc is drawn ten times that size.
constexpr float kSunRadiusKm = 695000.0f;
constexpr float kSunDistanceKm = 1.4914e8f;
// The icon's disc uses 20 segments. The photon cylinder uses 40 segments, of which every tenth
// also gets a side line. The hit region is 4 pixels.
constexpr int kDiscSegments = 20;
constexpr int kCylinderSegments = 40;
constexpr int kHitPixels = 4;

void line(GraphicsWindow* gw, const Point3& a, const Point3& b) {
    Point3 pts[2] = {a, b};
    gw->polyline(2, pts, nullptr, 0, nullptr);
}

void circle(GraphicsWindow* gw, float radius, float z, int segments) {
    std::vector<Point3> pts;
    for (int i = 0; i < segments; ++i) {
        const float a = kTwoPi * float(i) / float(segments);
        pts.emplace_back(radius * std::cos(a), radius * std::sin(a), z);
    }
    gw->polyline(int(pts.size()), pts.data(), nullptr, 1, nullptr);
}

// The arrow head is two V shapes, in the XZ and YZ planes. Each reaches 0.8 a along -Z and opens
// 0.2 a to either side.
void drawIcon(GraphicsWindow* gw, const SunDisplaySizes& s) {
    const float r = s.radius, a = s.arrow;
    circle(gw, r, 0.0f, kDiscSegments);
    line(gw, Point3(-r, 0.0f, 0.0f), Point3(r, 0.0f, 0.0f));
    line(gw, Point3(0.0f, -r, 0.0f), Point3(0.0f, r, 0.0f));
    const Point3 tip(0.0f, 0.0f, -a);
    line(gw, Point3(0.0f, 0.0f, 0.0f), tip);
    Point3 head1[3] = {Point3(0.2f * a, 0.0f, -0.8f * a), tip, Point3(-0.2f * a, 0.0f, -0.8f * a)};
    gw->polyline(3, head1, nullptr, 0, nullptr);
    Point3 head2[3] = {Point3(0.0f, 0.2f * a, -0.8f * a), tip, Point3(0.0f, -0.2f * a, -0.8f * a)};
    gw->polyline(3, head2, nullptr, 0, nullptr);
    const Point3 origin(0.0f, 0.0f, 0.0f);
    gw->marker(&origin, CIRCLE_MRKR);
}

Point3 wireColor(INode* node) {
    const DWORD c = node->GetWireColor();
    return Point3(GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f);
}

} // namespace

SunDisplaySizes sunDisplaySizes(INode* node, TimeValue t, float sizeMultiplier) {
    SunDisplaySizes s;
    if (!node)
        return s;
    const Matrix3 tm = node->GetObjectTM(t);
    if (INode* target = GetNodeTarget(node))
        s.targetDistance = Length(target->GetObjectTM(t).GetTrans() - tm.GetTrans());
    s.radius = s.targetDistance * sizeMultiplier * 10.0f * kSunRadiusKm / kSunDistanceKm;
    s.arrow = std::sqrt(2.0f * s.radius * s.radius) / 2.0f;
    const float zLength = Length(tm.GetRow(2));
    // Dividing by the Z row's length undoes the node's scale. With a uniform scale of 2, a
    // distance of 1000 becomes 500 local units. A degenerate Z row gives 0.
    s.localTarget = zLength != 0.0f ? s.targetDistance / zLength : 0.0f;
    return s;
}

Box3 sunLocalBox(const SunDisplaySizes& s, bool selected, float photonRadius) {
    Box3 box;
    const float r = s.radius, a = s.arrow;
    box += Point3(-r, -r, 0.0f);
    box += Point3(r, r, 0.0f);
    box += Point3(0.0f, 0.0f, -a);
    // These two corners cover both arrow heads, since each head only reaches 0.2 a sideways.
    box += Point3(0.2f * a, 0.2f * a, -0.8f * a);
    box += Point3(-0.2f * a, -0.2f * a, -0.8f * a);
    box += Point3(0.0f, 0.0f, -s.localTarget);
    if (selected) {
        box += Point3(-photonRadius, -photonRadius, 0.0f);
        // The cylinder runs from the disc's plane to the target's depth.
        box += Point3(photonRadius, photonRadius, -s.localTarget);
    }
    return box;
}

int QuonSun::Display(TimeValue t, INode* inode, ViewExp* vpt, int) {
    if (!inode || !vpt)
        return 0;
    GraphicsWindow* gw = vpt->getGW();
    // The size multiplier is read at time 0, while the enable switch and the photon radius are
    // read at t.
    const SunDisplaySizes s = sunDisplaySizes(inode, t, paramFloat(sky::kSunSizeMultiplier, 0));
    gw->setTransform(inode->GetObjectTM(t));

    const Point3 lightColor = GetUIColor(COLOR_LIGHT_OBJ);
    Point3 color;
    // Priority order: frozen, then selected, then enabled. A disabled sun is drawn at a quarter of
    // the light colour.
    if (inode->IsFrozen())
        color = GetUIColor(COLOR_FREEZE);
    else if (inode->Selected())
        color = GetUIColor(COLOR_SELECTION);
    else if (paramInt(sky::kSunEnabled, t))
        color = lightColor;
    else
        color = lightColor * 0.25f;
    gw->setColor(LINE_COLOR, color);
    drawIcon(gw, s);

    if (GetNodeTarget(inode)) {
        // Frozen and dependent nodes keep the colour in force for their target line.
        if (!inode->IsFrozen() && !inode->Dependent()) {
            const Point3 wire = wireColor(inode);
            // A wire colour equal to the default light colour counts as unset, and the target-line
            // colour is used in its place.
            gw->setColor(LINE_COLOR, wire != lightColor ? wire : GetUIColor(COLOR_TARGET_LINE));
        }
        line(gw, Point3(0.0f, 0.0f, 0.0f), Point3(0.0f, 0.0f, -s.localTarget));
    }

    // The photon cylinder is skipped when the target sits on the sun, since it would have zero
    // length.
    if (inode->Selected() && s.targetDistance >= 1e-6f) {
        const float pr = paramFloat(sky::kSunPhotonEmitRadius, t);
        gw->setColor(LINE_COLOR, 0.5f, 0.8f, 0.5f);
        circle(gw, pr, 0.0f, kCylinderSegments);
        circle(gw, pr, -s.localTarget, kCylinderSegments);
        // Steps of 10 out of 40 give four side lines, at 0, 90, 180 and 270 degrees.
        for (int i = 0; i < kCylinderSegments; i += 10) {
            const float a = kTwoPi * float(i) / float(kCylinderSegments);
            const float x = pr * std::cos(a), y = pr * std::sin(a);
            line(gw, Point3(x, y, 0.0f), Point3(x, y, -s.localTarget));
        }
    }
    gw->setTransform(Matrix3());
    return 1;
}

int QuonSun::HitTest(TimeValue t, INode* inode, int type, int crossing, int, IPoint2* p,
                     ViewExp* vpt) {
    if (!inode || !vpt || !p)
        return 0;
    GraphicsWindow* gw = vpt->getGW();
    const DWORD limits = gw->getRndLimits();
    // Clears illumination and turns on picking, so the drawing calls only record hits. The
    // original limits are restored before returning.
    gw->setRndLimits((limits & ~DWORD(GW_ILLUM | GW_PICK)) | GW_PICK);
    HitRegion hr;
    MakeHitRegion(hr, type, crossing, kHitPixels, p);
    gw->setHitRegion(&hr);
    gw->clearHitCode();
    const SunDisplaySizes s = sunDisplaySizes(inode, t, paramFloat(sky::kSunSizeMultiplier, 0));
    gw->setTransform(inode->GetObjectTM(t));
    drawIcon(gw, s);
    // The target line stops short of the target, so a click on the target picks the target.
    if (GetNodeTarget(inode) && !gw->checkHitCode())
        line(gw, Point3(0.0f, 0.0f, 0.0f), Point3(0.0f, 0.0f, -0.9f * s.localTarget));
    // Reports a hit on either the icon or the shortened target line.
    const int hit = gw->checkHitCode();
    gw->setRndLimits(limits);
    gw->setTransform(Matrix3());
    return hit;
}

void QuonSun::GetLocalBoundBox(TimeValue t, INode* inode, ViewExp*, Box3& box) {
    const SunDisplaySizes s = sunDisplaySizes(inode, t, paramFloat(sky::kSunSizeMultiplier, 0));
    // Works with a null node: the sizes are then all zero and the selection test is false.
    box = sunLocalBox(s, inode && inode->Selected(), paramFloat(sky::kSunPhotonEmitRadius, t));
}

void QuonSun::GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) {
    Box3 local;
    GetLocalBoundBox(t, inode, vpt, local);
    // Without a node the local box is returned unchanged.
    box = inode ? local * inode->GetObjectTM(t) : local;
}
