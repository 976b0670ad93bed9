#pragma once
// A render-time mesh placed in render (world) space: the source mesh info, the transform of its
// points, the transform of its normals, the material, and the time fraction of the placement
// within the shutter.
#include "standins/host/Matrix3.h"
#include "standins/qrender/StaticMeshInfo.h"

class Mtl;

namespace QUtils {

class StaticTransformedMesh {
public:
    // objToRender places the points; the normals are placed by the transpose of the inverse of
    // normalBase's 3x3 part; instanceTM is the render instance's own transform, kept for it.
    void init(const Matrix3& objToRender, StaticMeshInfo* mesh, const Matrix3& normalBase, Mtl* mtl,
              const Matrix3& instanceTM, float timeFraction);

    // The point at barycentric coordinates b on a face, in render space; (0, 0, 0) outside the
    // mesh.
    Point3 getPoint(int face, const Point3& b) const;
    // The interpolated corner normal there, in render space, of unit length (zero when it
    // vanishes or the face is outside the mesh).
    Point3 getNormal(int face, const Point3& b) const;

    StaticMeshInfo* getMeshInfo() const { return mesh_; }
    // The source mesh; none before init.
    Mesh* getMesh() const { return mesh_ ? &mesh_->getMesh() : nullptr; }
    const Matrix3& getObjToRender() const { return objToRender_; }
    const Matrix3& getNormalTM() const { return normalTM_; }
    const Matrix3& getInstanceTM() const { return instanceTM_; }
    Mtl* getMtl() const { return mtl_; }
    float getTimeFraction() const { return timeFraction_; }

private:
    bool hasFace(int face) const;

    Matrix3 objToRender_;
    Matrix3 normalTM_;
    Matrix3 instanceTM_;
    StaticMeshInfo* mesh_ = nullptr;
    Mtl* mtl_ = nullptr;
    float timeFraction_ = 0.0f;
};

} // namespace QUtils
