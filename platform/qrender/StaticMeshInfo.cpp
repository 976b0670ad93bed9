/*
 * Keeps a copy of an object's render mesh at one time, with normals cached per face corner, and
 * answers normal and texture-coordinate queries by face and corner. update must run before
 * queries. It frees the previous data first, so a failed update leaves an empty mesh whose queries
 * answer zero vectors.
 */
#include "platform/qrender/StaticMeshInfo.h"

#include "platform/host/INode.h"
#include "platform/host/Object.h"

namespace QUtils {

void StaticMeshInfo::init() {
    freeMem();
}

int StaticMeshInfo::update(INode* node, Object* object, TimeValue t, QuonCore*, int flags) {
    freeMem();
    time_ = t;
    flags_ = flags;
    // Not a geometric object: 0, with the mesh already emptied.
    if (!object || object->SuperClassID() != GEOMOBJECT_CLASS_ID)
        return 0;
    BOOL needDelete = FALSE;
    Mesh* source = static_cast<GeomObject*>(object)->GetRenderMesh(t, node, needDelete);
    if (!source)
        return 0;
    bool usable = source->isValid();
    // Copied before the source may be deleted, because needDelete asks the caller to free it.
    if (usable)
        mesh_ = *source;
    if (needDelete)
        delete source;
    if (!usable)
        return 0;
    int faces = mesh_.getNumFaces();
    // Three normals per face, at face * 3 + corner. Face 2, corner 1 is slot 7.
    cornerNormals_.resize(static_cast<size_t>(faces) * 3);
    for (int f = 0; f < faces; ++f)
        for (int c = 0; c < 3; ++c)
            cornerNormals_[static_cast<size_t>(f) * 3 + static_cast<size_t>(c)] =
                mesh_.getCornerNormal(f, c);
    return 1;
}

void StaticMeshInfo::freeMem() {
    mesh_ = Mesh();
    cornerNormals_.clear();
    cornerNormals_.shrink_to_fit();
}

Point3 StaticMeshInfo::getVertexNormal(int face, int corner) const {
    // A face or corner out of range answers the zero vector, not a cached normal.
    if (face < 0 || face >= mesh_.getNumFaces() || corner < 0 || corner > 2)
        return Point3(0, 0, 0);
    return cornerNormals_[static_cast<size_t>(face) * 3 + static_cast<size_t>(corner)];
}

int StaticMeshInfo::getTexCoords(Point3 uvw[3], int channel, int face, int) const {
    for (int c = 0; c < 3; ++c)
        uvw[c] = Point3(0, 0, 0);
    if (face < 0 || face >= mesh_.getNumFaces() || !mesh_.mapSupport(channel))
        return 0;
    for (int c = 0; c < 3; ++c) {
        // If any corner lacks a coordinate, all three are reset to zero, so callers never see a
        // partly filled triangle.
        if (!mesh_.getMapCorner(channel, face, c, uvw[c])) {
            for (int k = 0; k < 3; ++k)
                uvw[k] = Point3(0, 0, 0);
            return 0;
        }
    }
    return 1;
}

} // namespace QUtils
