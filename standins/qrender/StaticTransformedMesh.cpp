/*
 * Places one face point and one normal of a mesh in render space for shading. `init` fixes the
 * point transform and derives the normal transform once, and every query after it interpolates
 * over the face's three corners by barycentric weights. A face index outside the mesh, or a mesh
 * not yet set, answers (0, 0, 0).
 */
#include "standins/qrender/StaticTransformedMesh.h"

namespace QUtils {

void StaticTransformedMesh::init(const Matrix3& objToRender, StaticMeshInfo* mesh,
                                 const Matrix3& normalBase, Mtl* mtl, const Matrix3& instanceTM,
                                 float timeFraction) {
    objToRender_ = objToRender;
    mesh_ = mesh;
    mtl_ = mtl;
    instanceTM_ = instanceTM;
    timeFraction_ = timeFraction;
    Matrix3 inv = Inverse(normalBase);
    // Row i takes column i of the inverse, so the matrix holds the transpose of the inverse, which
    // keeps normals perpendicular under non-uniform scale.
    for (int i = 0; i < 3; ++i)
        normalTM_.SetRow(i, Point3(inv.GetRow(0)[i], inv.GetRow(1)[i], inv.GetRow(2)[i]));
    // The translation is dropped because only the 3x3 part acts on normals.
    normalTM_.SetTrans(Point3(0, 0, 0));
}

bool StaticTransformedMesh::hasFace(int face) const {
    return mesh_ && face >= 0 && face < mesh_->getMesh().getNumFaces();
}

Point3 StaticTransformedMesh::getPoint(int face, const Point3& b) const {
    if (!hasFace(face))
        return Point3(0, 0, 0);
    const Mesh& m = mesh_->getMesh();
    const Face& f = m.face(face);
    // Weights b.x, b.y, b.z go to corners 0, 1, 2; b = (1, 0, 0) gives corner 0's vertex.
    Point3 p =
        m.getVert(int(f.v[0])) * b.x + m.getVert(int(f.v[1])) * b.y + m.getVert(int(f.v[2])) * b.z;
    return objToRender_.PointTransform(p);
}

Point3 StaticTransformedMesh::getNormal(int face, const Point3& b) const {
    if (!hasFace(face))
        return Point3(0, 0, 0);
    Point3 n = mesh_->getVertexNormal(face, 0) * b.x + mesh_->getVertexNormal(face, 1) * b.y +
               mesh_->getVertexNormal(face, 2) * b.z;
    // Normalising after the transform gives unit length even under scaling.
    return normalTM_.VectorTransform(n).Normalize();
}

} // namespace QUtils
