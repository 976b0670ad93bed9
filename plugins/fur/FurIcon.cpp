/*
 * Draws, hit-tests and bounds the fur object in a viewport. drawFurIcon sets a transform from
 * iconTransform that keeps a constant on-screen size, then fills the base square with two
 * triangles and strokes its outline, diagonals, stem and apex strokes. It writes the label at the
 * projected centre, then switches to the identity transform for the preview hairs, whose points
 * are already in world space. hitTestFur reuses drawFurIcon under pick limits, so what can be hit
 * is exactly what is drawn. furWorldBoundBox joins the transformed icon box, a cube for the label
 * and the preview's bounds.
 */
#include "plugins/fur/FurIcon.h"

#include <algorithm>

#include "plugins/fur/FurPreview.h"
#include "standins/host/INode.h"
#include "standins/host/ViewExp.h"

namespace fur {

namespace {

constexpr const char* kLabel = "QuonFur";
constexpr int kHitEpsilon = 4;

// The base corners run counter-clockwise seen from +z, C is the base centre and T the apex 40
// above it, the same extents as iconBox.
const Point3 Q0(-40.0f, -40.0f, 0.0f), Q1(40.0f, -40.0f, 0.0f), Q2(40.0f, 40.0f, 0.0f),
    Q3(-40.0f, 40.0f, 0.0f), C(0.0f, 0.0f, 0.0f), T(0.0f, 0.0f, 40.0f);

void triangleWithNormal(GraphicsWindow* gw, const Point3& a, const Point3& b, const Point3& c) {
    Point3 pts[3] = {a, b, c};
    // The cross product of two edges gives the face normal: for Q0, Q1, Q2 it is
    // (80,0,0)^(80,80,0) = (0,0,6400), normalised to (0,0,1), so both base triangles face +z.
    Point3 n = Normalize((b - a) ^ (c - a));
    Point3 normals[3] = {n, n, n};
    gw->triangleN(pts, normals, nullptr);
}

void line(GraphicsWindow* gw, const Point3& a, const Point3& b) {
    Point3 pts[2] = {a, b};
    gw->segment(pts, 1);
}

Point3 nodePosition(TimeValue t, INode* node) {
    return node->GetNodeTM(t).GetTrans();
}

} // namespace

Box3 iconBox() {
    return Box3(Point3(-40.0f, -40.0f, 0.0f), Point3(40.0f, 40.0f, 40.0f));
}

Matrix3 iconTransform(TimeValue t, INode* node, ViewExp* view) {
    Matrix3 tm = node->GetObjectTM(t);
    // The node's own scale is dropped so that only the view-dependent factor below sets the icon's
    // size.
    tm.NoScale();
    // Example: a view 720 world units wide at the node, with a non-scaling size of 1, gives s = 2,
    // so the 40-unit half-width spans 80 world units.
    float s = view->GetVPWorldWidth(nodePosition(t, node)) / 360.0f * view->NonScalingObjectSize();
    return ScaleMatrix(Point3(s, s, s)) * tm;
}

Point3 iconColor(INode* node) {
    // Frozen is tested first, so a frozen node that is also selected shows the freeze colour.
    if (node->IsFrozen())
        return GetUIColor(COLOR_FREEZE);
    if (node->Selected())
        return GetUIColor(COLOR_SELECTION);
    DWORD c = node->GetWireColor();
    // Each byte of the wire colour maps to 0..1, e.g. 255 gives 1.0 and 0 gives 0.0.
    return Point3(GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f);
}

void drawFurIcon(const FurPreview& preview, TimeValue t, INode* node, ViewExp* view) {
    if (!node || !view)
        return;
    GraphicsWindow* gw = view->getGW();
    const Point3 color = iconColor(node);

    gw->setTransform(iconTransform(t, node, view));
    gw->setColor(FILL_COLOR, color);
    triangleWithNormal(gw, Q0, Q1, Q2);
    triangleWithNormal(gw, Q2, Q3, Q0);

    gw->setColor(LINE_COLOR, color);
    line(gw, Q0, Q1);
    line(gw, Q1, Q2);
    line(gw, Q2, Q3);
    line(gw, Q3, Q0);
    line(gw, Q0, Q2);
    line(gw, Q1, Q3);
    line(gw, C, T);
    for (const Point3& q : {Q0, Q1, Q2, Q3})
        line(gw, T, T * 0.8f + q * 0.2f);

    // The label centred on the icon's centre, black with a white copy a pixel up and left.
    Point3 centre;
    gw->transPoint(&C, &centre);
    SIZE extent;
    gw->getTextExtents(kLabel, &extent);
    // Half the text extent is taken off the projected centre, so the label's box is centred on it.
    Point3 at(centre.x - float(extent.cx) / 2.0f, centre.y - float(extent.cy) / 2.0f, centre.z);
    gw->setColor(TEXT_COLOR, 0.0f, 0.0f, 0.0f);
    gw->wText(&at, kLabel);
    Point3 lit(at.x - 1.0f, at.y - 1.0f, at.z);
    gw->setColor(TEXT_COLOR, 1.0f, 1.0f, 1.0f);
    // The white copy is drawn after the black one, so it lies on top.
    gw->wText(&lit, kLabel);

    // The hairs in world space, last to first, each from its tip towards its root.
    gw->setTransform(Matrix3());
    gw->setColor(LINE_COLOR, color);
    // Only the first hairCount records hold hairs; a hair with fewer than two knots draws no
    // segment.
    for (int h = preview.hairCount - 1; h >= 0; --h) {
        const PreviewHair& hair = preview.hairs[size_t(h)];
        for (int k = hair.knotCount - 1; k >= 1; --k) {
            const QUtils::Vector& a = hair.points[size_t(k)];
            const QUtils::Vector& b = hair.points[size_t(k - 1)];
            line(gw, Point3(a.x, a.y, a.z), Point3(b.x, b.y, b.z));
        }
    }
}

int hitTestFur(const FurPreview& preview, TimeValue t, INode* node, int type, int crossing,
               IPoint2* p, ViewExp* view) {
    if (!node || !view || !p)
        return 0;
    HitRegion region;
    // The hit region spans kHitEpsilon (4) pixels around p for point picks.
    MakeHitRegion(region, type, crossing, kHitEpsilon, p);
    GraphicsWindow* gw = view->getGW();
    DWORD saved = gw->getRndLimits();
    // Pick mode is added and lighting removed so that the drawing records hits instead of shading;
    // the saved limits are restored right after drawing.
    gw->setRndLimits((saved | GW_PICK) & ~GW_ILLUM);
    gw->setHitRegion(&region);
    // The hit code is cleared before drawing so that only this object's strokes can set it.
    gw->clearHitCode();
    drawFurIcon(preview, t, node, view);
    gw->setRndLimits(saved);
    if (region.type != POINT_RGN && !region.crossing)
        return 1;
    return gw->checkHitCode();
}

Box3 furWorldBoundBox(const FurPreview& preview, TimeValue t, INode* node, ViewExp* view) {
    Box3 box;
    if (!node || !view)
        return box;
    box = iconBox() * iconTransform(t, node, view);

    const Point3 pos = nodePosition(t, node);
    SIZE extent;
    view->getGW()->getTextExtents(kLabel, &extent);
    // Example: a scale factor of 720 and a label extent of 60 by 14 give r = 720 / 360 * 60 / 2 =
    // 60 world units.
    float r =
        view->GetScreenScaleFactor(pos) / 360.0f * float(std::max(extent.cx, extent.cy)) / 2.0f;
    box += pos - Point3(r, r, r);
    box += pos + Point3(r, r, r);

    // hasBounds is false until a preview has been built with at least one hair, so its inverted
    // placeholder bounds never widen the box.
    if (preview.hasBounds())
        box += Box3(preview.boundsMin, preview.boundsMax);
    return box;
}

} // namespace fur
