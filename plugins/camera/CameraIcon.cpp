/*
 * Builds the shared icon mesh once, derives its visible edges from it once, and computes the
 * depth-of-field factors and grid points used for display and bounding boxes. cameraIconEdges
 * reads cameraIconMesh, so the mesh is always built first. dofGrid calls dofFactors once, then
 * traces one lens ray per grid point and places three points along each ray.
 */
#include "plugins/camera/CameraIcon.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <utility>

#include "plugins/camera/LensModel.h"

namespace {

Mesh buildIcon() {
    // Ring r is a square of half-width ring[r][0] at depth ring[r][1]; vertex r*4+c takes corner
    // c. For r = 3, c = 3: (5.12, -5.12, -11.4).
    static const float corner[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    static const float ring[4][2] = {{6.4f, -5.0f}, {6.4f, 5.0f}, {3.2f, 5.0f}, {5.12f, 11.4f}};
    Mesh m;
    m.setNumVerts(16);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const float half = ring[r][0];
            // Turned by pi about the X axis: y and z change sign.
            m.setVert(r * 4 + c, Point3(corner[c][0] * half, -(corner[c][1] * half), -ring[r][1]));
        }
    // Each row holds three vertex indices and a smoothing group. Faces 0 to 11 use vertices 0 to 7
    // and faces 12 to 23 use vertices 8 to 15, so the body and the hood share no vertex.
    static const int faces[24][4] = {
        {0, 2, 3, 1},    {3, 1, 0, 1},    {2, 0, 4, 2},     {4, 6, 2, 2},     {3, 2, 6, 4},
        {6, 7, 3, 4},    {1, 3, 7, 8},    {7, 5, 1, 8},     {0, 1, 5, 16},    {5, 4, 0, 16},
        {4, 5, 7, 32},   {7, 6, 4, 32},   {8, 10, 11, 1},   {11, 9, 8, 1},    {10, 8, 12, 2},
        {12, 14, 10, 2}, {11, 10, 14, 4}, {14, 15, 11, 4},  {9, 11, 15, 8},   {15, 13, 9, 8},
        {8, 9, 13, 16},  {13, 12, 8, 16}, {12, 13, 15, 32}, {15, 14, 12, 32},
    };
    m.setNumFaces(24);
    for (int f = 0; f < 24; ++f) {
        m.face(f).setVerts(DWORD(faces[f][0]), DWORD(faces[f][1]), DWORD(faces[f][2]));
        m.face(f).setSmGroup(DWORD(faces[f][3]));
        // Only bits A and B are set; edge C, from v[2] back to v[0], stays hidden.
        m.face(f).flags |= kIconEdgeA | kIconEdgeB;
    }
    return m;
}

} // namespace

const Mesh& cameraIconMesh() {
    static const Mesh icon = buildIcon();
    return icon;
}

const std::vector<IconEdge>& cameraIconEdges() {
    static const std::vector<IconEdge> edges = [] {
        const Mesh& icon = cameraIconMesh();
        std::vector<IconEdge> out;
        std::set<std::pair<int, int>> seen;
        for (int f = 0; f < icon.getNumFaces(); ++f) {
            const Face& face = icon.face(f);
            for (int e = 0; e < 3; ++e) {
                // Bit e marks edge e, from v[e] to v[(e+1)%3], as visible.
                if (!(face.flags & (DWORD(1) << e)))
                    continue;
                const int a = int(face.v[e]), b = int(face.v[(e + 1) % 3]);
                // The key is ordered low to high, so (3,1) and (1,3) count once. The first face
                // that shows an edge decides its stored direction.
                if (seen.insert({std::min(a, b), std::max(a, b)}).second)
                    out.push_back({{a, b}});
            }
        }
        return out;
    }();
    return edges;
}

DofFactors dofFactors(const QUtils::CameraTimeSample& r, double masterScaleMetres) {
    DofFactors f;
    // Example in millimetre units (masterScaleMetres 0.001): c = 0.025. Focal length 40 and
    // f-number 8 give H = 1600 / 0.2 = 8000. With d = 200: near = 8000/8200 ≈ 0.976 and far =
    // 8000/7800 ≈ 1.026.
    const double c = 0.000025 / masterScaleMetres;
    f.hyperfocal = double(r.focalLength) * r.focalLength / (c * r.fNumber);
    const double d = r.focusDistance;
    // A lens without a finite hyperfocal distance (f-number or focal length 0, set past the
    // spinners' ranges) has no depth of field to show: every grid lies at the focus.
    if (!std::isfinite(f.hyperfocal) || !(f.hyperfocal > 0.0) || !std::isfinite(d)) {
        f.nearFactor = f.farFactor = 1.0;
        return f;
    }
    f.nearFactor = f.hyperfocal / (f.hyperfocal + d);
    // When d reaches or passes H, the far limit has no finite factor, and the near factor stands
    // in for it.
    f.farFactor = d < f.hyperfocal ? f.hyperfocal / (f.hyperfocal - d) : f.nearFactor;
    return f;
}

DofGrid dofGrid(const QUtils::CameraTimeSample& record, double masterScaleMetres, int n,
                const Matrix3& axes) {
    DofGrid g;
    g.n = n;
    const DofFactors f = dofFactors(record, masterScaleMetres);
    const Point3 y = axes.GetRow(1), z = axes.GetRow(2);
    const QUtils::Vector3 worldY(y.x, y.y, y.z), worldZ(z.x, z.y, z.z);
    for (int j = 0; j < n; ++j) {
        for (int i = 0; i < n; ++i) {
            // The denominator n - 1 needs n >= 2. For n = 5, sx runs -0.5, -0.25, 0, 0.25, 0.5.
            const double sx = -0.5 + double(i) / (n - 1);
            const double sy = -0.5 + double(j) / (n - 1);
            const QUtils::LensRay ray =
                QUtils::lensRay(record, sx, sy, 0.0, 0.0, worldY, worldZ, false, nullptr, nullptr);
            const Point3 o(ray.origin.x, ray.origin.y, ray.origin.z);
            const Point3 w(ray.direction.x, ray.direction.y, ray.direction.z);
            // Factor 1 puts a point at o + w, the focus point. The near and far points lie on the
            // same ray, scaled by the depth-of-field factors.
            g.nearPts.push_back(o + w * float(f.nearFactor));
            g.farPts.push_back(o + w * float(f.farFactor));
            g.focusPts.push_back(o + w);
        }
    }
    return g;
}
