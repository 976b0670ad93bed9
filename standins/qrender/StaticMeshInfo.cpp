#include "standins/qrender/StaticMeshInfo.h"

#include "standins/host/INode.h"
#include "standins/host/Object.h"

namespace QUtils {

void StaticMeshInfo::init() {
    freeMem();
}

int StaticMeshInfo::update(INode* node, Object* object, TimeValue t, QuonCore*, int flags) {
    freeMem();
    time_ = t;
    flags_ = flags;
    if (!object || object->SuperClassID() != GEOMOBJECT_CLASS_ID)
        return 0;
    BOOL needDelete = FALSE;
    Mesh* source = static_cast<GeomObject*>(object)->GetRenderMesh(t, node, needDelete);
    if (!source)
        return 0;
    bool usable = source->isValid();
    if (usable)
        mesh_ = *source;
    if (needDelete)
        delete source;
    if (!usable)
        return 0;
    cornerNormals(mesh_, cornerNormals_);
    return 1;
}

// Every corner's normal as Mesh::getCornerNormal answers it, bit for bit: the normals of the
// faces around the corner's vertex that share a smoothing group with its face, added in face
// order. The faces around each vertex are found once; asked corner by corner, every corner
// looks through all faces, which for a mesh of some thousand faces takes milliseconds.
void StaticMeshInfo::cornerNormals(const Mesh& mesh, std::vector<Point3>& normals) {
    const size_t faces = size_t(mesh.getNumFaces());
    std::vector<Point3> faceNormal(faces);
    for (size_t f = 0; f < faces; ++f)
        faceNormal[f] = mesh.getFaceNormal(int(f));
    // The faces around each vertex, in face order (a face once, also where two of its corners
    // name the same vertex).
    std::vector<size_t> start(size_t(mesh.getNumVerts()) + 1, 0);
    auto eachVertexOnce = [&](size_t f, auto visit) {
        const Face& fc = mesh.face(int(f));
        for (int c = 0; c < 3; ++c) {
            const DWORD v = fc.v[c];
            if ((c > 0 && fc.v[0] == v) || (c > 1 && fc.v[1] == v))
                continue;
            visit(size_t(v));
        }
    };
    for (size_t f = 0; f < faces; ++f)
        eachVertexOnce(f, [&](size_t v) { ++start[v + 1]; });
    for (size_t v = 1; v < start.size(); ++v)
        start[v] += start[v - 1];
    std::vector<size_t> around(start.back()), filled(start.begin(), start.end() - 1);
    for (size_t f = 0; f < faces; ++f)
        eachVertexOnce(f, [&](size_t v) { around[filled[v]++] = f; });

    normals.resize(faces * 3);
    for (size_t f = 0; f < faces; ++f) {
        const Face& fc = mesh.face(int(f));
        for (int c = 0; c < 3; ++c) {
            Point3& n = normals[f * 3 + size_t(c)];
            if (fc.smGroup == 0) {
                n = faceNormal[f];
                continue;
            }
            const size_t v = fc.v[c];
            Point3 sum(0.0f, 0.0f, 0.0f);
            for (size_t k = start[v]; k < start[v + 1]; ++k)
                if ((mesh.face(int(around[k])).smGroup & fc.smGroup) != 0)
                    sum += faceNormal[around[k]];
            n = sum.Normalize();
        }
    }
}

void StaticMeshInfo::freeMem() {
    mesh_ = Mesh();
    cornerNormals_.clear();
    cornerNormals_.shrink_to_fit();
}

Point3 StaticMeshInfo::getVertexNormal(int face, int corner) const {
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
        if (!mesh_.getMapCorner(channel, face, c, uvw[c])) {
            for (int k = 0; k < 3; ++k)
                uvw[k] = Point3(0, 0, 0);
            return 0;
        }
    }
    return 1;
}

} // namespace QUtils
