#pragma once
// The camera's viewport icon, one mesh for all cameras built on first use: a box with a wider
// lens hood pointing along -Z, the viewing direction (16 vertices, 24 faces; on every face the
// first two edges are visible, the closing one hidden), and the depth-of-field points that a
// selected camera shows: for a grid of image points the lens rays' points at the near and far
// limits of acceptable sharpness and at the focus.
#include <vector>

#include "plugins/camera/CameraTimeSample.h"
#include "standins/host/Matrix3.h"
#include "standins/host/Mesh.h"

// Edge-visibility bits of a face's flags.
inline constexpr DWORD kIconEdgeA = 1;
inline constexpr DWORD kIconEdgeB = 2;
inline constexpr DWORD kIconEdgeC = 4;

const Mesh& cameraIconMesh();

// The icon's edge list: every edge that some face shows, once (an edge that two faces share
// is one edge), in the order the faces first show them. The icon has 24.
struct IconEdge {
    int v[2];
};
const std::vector<IconEdge>& cameraIconEdges();

// The depth of field of a record: hyperfocal distance H = focalLength^2 / (c * fNumber) with
// a circle of confusion c of 0.025 mm in scene units; near factor H / (H + d), far factor
// H / (H - d) for d < H and the near factor beyond (d = focusDistance). Without a finite,
// positive H both factors are 1.
struct DofFactors {
    double hyperfocal = 0.0, nearFactor = 0.0, farFactor = 0.0;
};
DofFactors dofFactors(const QUtils::CameraTimeSample& record, double masterScaleMetres);

// Near, far and focus points of an n x n grid of image points running over [-0.5, 0.5] in
// both directions (row-major, sy outer), in camera space, with the axes' Y and Z rows for the
// lens. n >= 2.
struct DofGrid {
    int n = 0;
    std::vector<Point3> nearPts, farPts, focusPts;
};
DofGrid dofGrid(const QUtils::CameraTimeSample& record, double masterScaleMetres, int n,
                const Matrix3& axes);
