// The camera in the viewports: icon, target line, depth-of-field display, hit test and
// bounding boxes.
#include "plugins/camera/CameraIcon.h"
#include "plugins/camera/QuonCameraObject.h"
#include "standins/host/INode.h"
#include "standins/host/Units.h"
#include "standins/host/ViewExp.h"

using QUtils::CameraTimeSample;
using QUtils::kCameraTargetDistance;

namespace {

// Render limits for the target line and depth-of-field grids. Display saves the window's own
// limits first and restores them before returning.
constexpr DWORD kTargetLineLimits = 0x200001;
// Size of the hit region HitTest builds around the cursor.
constexpr int kHitPixels = 4;
// dofGrid traces n * n rays: 81 for the display grid against 25 for the grid that only grows
// bounding boxes.
constexpr int kDofDisplayGrid = 9;
constexpr int kDofBoxGrid = 5;

// The node's object transform without scale, scaled uniformly so the icon keeps its size on
// screen.
Matrix3 iconTransform(TimeValue t, INode* node, ViewExp* vpt) {
    Matrix3 tm = node->GetObjectTM(t);
    tm.NoScale();
    // Without a viewport, s is 1 and the icon keeps its mesh size. GetLocalBoundBox computes the
    // same factor inline.
    const float s =
        vpt ? vpt->GetVPWorldWidth(tm.GetTrans()) * vpt->NonScalingObjectSize() / 360.0f : 1.0f;
    Matrix3 scaled;
    scaled.Scale(Point3(s, s, s));
    return scaled * tm;
}

// Each edge of cameraIconEdges becomes one segment, drawn in the transform and colour already set
// on the window.
void drawIconEdges(GraphicsWindow* gw) {
    const Mesh& icon = cameraIconMesh();
    for (const IconEdge& e : cameraIconEdges()) {
        Point3 pts[2] = {icon.getVert(e.v[0]), icon.getVert(e.v[1])};
        gw->segment(pts, 1);
    }
}

void line(GraphicsWindow* gw, const Point3& a, const Point3& b) {
    Point3 pts[2] = {a, b};
    gw->segment(pts, 1);
}

// Rows and columns of segments between grid neighbours.
void drawGrid(GraphicsWindow* gw, const std::vector<Point3>& p, int n) {
    // Points are row-major, p[j*n + i]. The first loop draws n rows of n-1 segments and the second
    // n columns; for n = 9 that is 144 segments per grid.
    for (int j = 0; j < n; ++j)
        for (int i = 0; i + 1 < n; ++i)
            line(gw, p[size_t(j * n + i)], p[size_t(j * n + i + 1)]);
    for (int i = 0; i < n; ++i)
        for (int j = 0; j + 1 < n; ++j)
            line(gw, p[size_t(j * n + i)], p[size_t((j + 1) * n + i)]);
}

} // namespace

// Draws nothing and returns 0 when the node or the viewport is null; returns 1 after drawing.
int QuonCamera::Display(TimeValue t, INode* inode, ViewExp* vpt, int) {
    if (!inode || !vpt)
        return 0;
    // Refreshes the target distance before the target line reads kCameraTargetDistance.
    UpdateTargDistance(t, inode);
    GraphicsWindow* gw = vpt->getGW();
    gw->setTransform(iconTransform(t, inode, vpt));
    if (inode->Selected()) {
        gw->setColor(LINE_COLOR, GetUIColor(COLOR_SELECTION));
    } else if (!inode->IsFrozen() && !inode->Dependent()) {
        // Frozen and dependent nodes keep the colour the host drew them in.
        const DWORD c = inode->GetWireColor();
        gw->setColor(LINE_COLOR, GetRValue(c) / 255.0f, GetGValue(c) / 255.0f,
                     GetBValue(c) / 255.0f);
    }
    drawIconEdges(gw);

    const DWORD limits = gw->getRndLimits();
    gw->setRndLimits(kTargetLineLimits);
    gw->setColor(LINE_COLOR, GetUIColor(36));
    // The unscaled object transform is used here, so the target line ends at the true target
    // distance whatever the icon's screen scale.
    const Matrix3 objTM = inode->GetObjectTM(t);
    gw->setTransform(objTM);
    line(gw, Point3(0.0f, 0.0f, 0.0f), Point3(0.0f, 0.0f, -paramFloat(kCameraTargetDistance, t)));
    if (inode->Selected()) {
        // dofGrid reads current_, so evalCurrent must fill it for time t first.
        evalCurrent(t);
        gw->setColor(FILL_COLOR, 1.0f, 1.0f, 1.0f);
        gw->setColor(LINE_COLOR, GetUIColor(36));
        const DofGrid g = dofGrid(current_, masterScaleMetres(), kDofDisplayGrid, objTM);
        const int n = g.n;
        // In the row-major grid, indices 0, n-1, n(n-1) and n*n-1 are the four corners (0, 8, 72
        // and 80 for n = 9). The lines from the origin to the far corners outline the
        // depth-of-field volume.
        for (int k : {0, n - 1, n * (n - 1), n * n - 1})
            line(gw, Point3(0.0f, 0.0f, 0.0f), g.farPts[size_t(k)]);
        gw->setColor(LINE_COLOR, GetUIColor(31));
        drawGrid(gw, g.nearPts, n);
        drawGrid(gw, g.farPts, n);
        gw->setColor(LINE_COLOR, GetUIColor(36));
        drawGrid(gw, g.focusPts, n);
    }
    gw->setRndLimits(limits);
    // Leaves the window with the identity transform, as HitTest does.
    gw->setTransform(Matrix3());
    return 1;
}

// Returns 0 when inode, vpt or p is null; otherwise the hit code left after drawing in pick mode.
int QuonCamera::HitTest(TimeValue t, INode* inode, int type, int crossing, int, IPoint2* p,
                        ViewExp* vpt) {
    if (!inode || !vpt || !p)
        return 0;
    UpdateTargDistance(t, inode);
    GraphicsWindow* gw = vpt->getGW();
    const DWORD limits = gw->getRndLimits();
    // Clears the bits in 0x1002 and adds GW_PICK; the saved limits are restored before returning.
    gw->setRndLimits((limits & ~DWORD(0x1002)) | GW_PICK);
    HitRegion hr;
    MakeHitRegion(hr, type, crossing, kHitPixels, p);
    gw->setHitRegion(&hr);
    gw->clearHitCode();
    gw->setTransform(iconTransform(t, inode, vpt));
    drawIconEdges(gw);
    // The target line is tested only when the icon gave no hit. One final checkHitCode then covers
    // both.
    if (!gw->checkHitCode()) {
        gw->setTransform(inode->GetObjectTM(t));
        line(gw, Point3(0.0f, 0.0f, 0.0f),
             Point3(0.0f, 0.0f, -paramFloat(kCameraTargetDistance, t)));
    }
    const int hit = gw->checkHitCode();
    gw->setRndLimits(limits);
    gw->setTransform(Matrix3());
    return hit;
}

namespace {

// The same tm gives the lens axes to dofGrid and places the resulting points, so world boxes
// follow the node's orientation.
void addDofBox(Box3& box, const CameraTimeSample& record, double scale, const Matrix3& tm) {
    const DofGrid g = dofGrid(record, scale, kDofBoxGrid, tm);
    for (const auto* pts : {&g.nearPts, &g.farPts, &g.focusPts})
        for (const Point3& q : *pts)
            box += tm.PointTransform(q);
}

} // namespace

// The box is in object space: the icon's bounds at the same viewport scale as iconTransform. It is
// emptied first, so a null node leaves it empty.
void QuonCamera::GetLocalBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) {
    box.Init();
    if (!inode)
        return;
    UpdateTargDistance(t, inode);
    Matrix3 tm = inode->GetObjectTM(t);
    const float s =
        vpt ? vpt->GetVPWorldWidth(tm.GetTrans()) * vpt->NonScalingObjectSize() / 360.0f : 1.0f;
    Matrix3 scale;
    scale.Scale(Point3(s, s, s));
    box = cameraIconMesh().getBoundingBox(&scale);
    // Only with bit 8 of extDispFlags_ does the box take in the target point and, for a selected
    // node, the depth-of-field points.
    if (extDispFlags_ & 8) {
        box += Point3(0.0f, 0.0f, -paramFloat(kCameraTargetDistance, t));
        if (inode->Selected())
            addDofBox(box, evalCurrent(t), masterScaleMetres(), Matrix3());
    }
}

void QuonCamera::GetWorldBoundBox(TimeValue t, INode* inode, ViewExp* vpt, Box3& box) {
    box.Init();
    if (!inode)
        return;
    UpdateTargDistance(t, inode);
    const Matrix3 iconTM = iconTransform(t, inode, vpt);
    // With bit 0x20 set, the icon counts only as its origin; otherwise every icon vertex is placed
    // by iconTM.
    if (extDispFlags_ & 0x20) {
        box += iconTM.GetTrans();
    } else {
        const Mesh& icon = cameraIconMesh();
        for (int i = 0; i < icon.getNumVerts(); ++i)
            box += iconTM.PointTransform(icon.getVert(i));
    }
    const Matrix3 objTM = inode->GetObjectTM(t);
    // The target point is always included, selected or not.
    box += objTM.PointTransform(Point3(0.0f, 0.0f, -paramFloat(kCameraTargetDistance, t)));
    if (inode->Selected())
        addDofBox(box, evalCurrent(t), masterScaleMetres(), objTM);
}
