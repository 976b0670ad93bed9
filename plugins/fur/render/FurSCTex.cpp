/*
 * Supplies the fur map context's few varying answers: texture coordinates interpolated at the hair
 * root, zero derivatives and screen coordinates, and a fixed object box for the relative point.
 */
#include "plugins/fur/render/FurSCTex.h"

#include "standins/host/Mesh.h"
#include "standins/qrender/StaticTransformedMesh.h"

FurSCTex::FurSCTex(const QUtils::StaticTransformedMesh* mesh, int face, const QUtils::Vector& bary)
    : mesh_(mesh), face_(face), bary_(bary) {
    // The host's members stay cleared (no render context, no light); maps are evaluated.
    doMaps = TRUE;
}

Point3 FurSCTex::UVW(int channel) {
    if (!mesh_ || !mesh_->getMeshInfo())
        return Point3(0.0f, 0.0f, 0.0f);
    Point3 c[3];
    // A null mesh, a mesh without info or a face with no coordinates in the channel all give (0,
    // 0, 0).
    if (!mesh_->getMeshInfo()->getTexCoords(c, channel, face_, 0))
        return Point3(0.0f, 0.0f, 0.0f);
    // Each corner is weighted by its barycentric component, e.g. bary (0.2, 0.3, 0.5) mixes 20% of
    // c[0], 30% of c[1] and 50% of c[2].
    return c[0] * bary_.x + c[1] * bary_.y + c[2] * bary_.z;
}

void FurSCTex::DPdUVW(Point3 dP[3], int) {
    for (int i = 0; i < 3; ++i)
        dP[i] = Point3(0.0f, 0.0f, 0.0f);
}

void FurSCTex::ObjectBox(Point3& min, Point3& max) {
    min = Point3(0.0f, 0.0f, 0.0f);
    max = Point3(boxSize_, boxSize_, boxSize_);
}

Point3 FurSCTex::PObjRelBox() {
    Point3 min, max;
    ObjectBox(min, max);
    Point3 p = PObj();
    Point3 r;
    for (int i = 0; i < 3; ++i)
        r[i] = 2.0f * (p[i] - min[i]) / (max[i] - min[i]) - 1.0f;
    return r;
}

void FurSCTex::ScreenUV(Point2& uv, Point2& duv) {
    uv = Point2(0.0f, 0.0f);
    duv = Point2(0.0f, 0.0f);
}
