/*
 * Implements the mesh's sizing, its map-channel bookkeeping and its geometric queries over the
 * vertex, face and per-channel texture arrays. A change in the face count is carried to every
 * present channel's texture faces and to the selection, so a present channel keeps one texture
 * face per face. isValid checks that rule and every index. The normal and face queries index
 * vertices without checks and rely on it.
 */
#include "standins/host/Mesh.h"

void Mesh::setNumVerts(int n) {
    // A negative count clamps to zero rather than wrapping to a huge size_t.
    verts_.resize(size_t(n < 0 ? 0 : n));
}

void Mesh::setNumFaces(int n) {
    if (n < 0)
        n = 0;
    faces_.resize(size_t(n));
    // Absent channels are skipped. Their stale texture faces are thrown away anyway when
    // setMapSupport turns the channel on.
    for (size_t mp = 0; mp < maps_.size(); ++mp)
        if (mapOn_[mp])
            maps_[mp].tf.resize(size_t(n));
    faceSel_.SetSize(n, true);
}

bool Mesh::mapSupport(int mp) const {
    // mapOn_ may be shorter than MAX_MESHMAPS, and channels past its end count as absent.
    return mp >= 0 && size_t(mp) < mapOn_.size() && mapOn_[size_t(mp)];
}

void Mesh::setMapSupport(int mp, bool support) {
    if (mp < 0 || mp >= MAX_MESHMAPS)
        return;
    // Turning off a channel past the arrays needs nothing. Turning one on grows both arrays to
    // mp+1, and any channels in between stay absent.
    if (size_t(mp) >= maps_.size()) {
        if (!support)
            return;
        maps_.resize(size_t(mp) + 1);
        mapOn_.resize(size_t(mp) + 1, false);
    }
    // Asking for the current state returns here, so a present channel keeps its data.
    if (support == mapOn_[size_t(mp)])
        return;
    mapOn_[size_t(mp)] = support;
    // Either change discards the channel's previous vertices and faces.
    maps_[size_t(mp)] = MeshMap();
    if (support) {
        // A new channel gets one texture vertex at the origin, and every texture face (default
        // 0,0,0) points at it, so the channel passes isValid at once.
        maps_[size_t(mp)].tv.assign(1, UVVert(0.0f, 0.0f, 0.0f));
        maps_[size_t(mp)].tf.assign(faces_.size(), TVFace());
    }
}

void Mesh::setNumMapVerts(int mp, int n) {
    if (mapSupport(mp))
        maps_[size_t(mp)].tv.resize(size_t(n < 0 ? 0 : n));
}

int Mesh::getNumMapVerts(int mp) const {
    return mapSupport(mp) ? int(maps_[size_t(mp)].tv.size()) : 0;
}

bool Mesh::getMapCorner(int mp, int f, int corner, UVVert& uvw) const {
    if (!mapSupport(mp) || f < 0 || corner < 0 || corner > 2)
        return false;
    const MeshMap& m = maps_[size_t(mp)];
    if (size_t(f) >= m.tf.size())
        return false;
    // The index is unsigned, so only the upper bound needs checking; an index past tv answers
    // false instead of reading out of range.
    DWORD t = m.tf[size_t(f)].t[corner];
    if (t >= m.tv.size())
        return false;
    uvw = m.tv[t];
    return true;
}

Point3 Mesh::FaceNormalUnnormalised(int f) const {
    const Face& fc = faces_[size_t(f)];
    const Point3& a = verts_[fc.v[0]];
    // Cross product of the edges v0→v1 and v0→v2, so its direction follows the winding of v[0],
    // v[1], v[2].
    return (verts_[fc.v[1]] - a) ^ (verts_[fc.v[2]] - a);
}

Point3 Mesh::getFaceNormal(int f) const {
    return FaceNormalUnnormalised(f).Normalize();
}

Point3 Mesh::getCornerNormal(int f, int corner) const {
    const Face& fc = faces_[size_t(f)];
    // Smoothing group 0 means unsmoothed, so the corner takes the flat face normal.
    if (fc.smGroup == 0)
        return getFaceNormal(f);
    const DWORD v = fc.v[corner];
    Point3 sum(0.0f, 0.0f, 0.0f);
    // Scans every face, so each call is linear in the face count; the face itself always matches
    // its own groups. Example: groups 0b01 and 0b11 share a bit and are summed, while 0b01 and
    // 0b10 are not.
    for (size_t g = 0; g < faces_.size(); ++g) {
        const Face& other = faces_[g];
        if ((other.smGroup & fc.smGroup) == 0)
            continue;
        if (other.v[0] == v || other.v[1] == v || other.v[2] == v)
            sum += getFaceNormal(int(g));
    }
    // A sum of unit normals, so normalising gives their unweighted average direction.
    return sum.Normalize();
}

Box3 Mesh::getBoundingBox(const Matrix3* tm) const {
    Box3 b;
    for (const Point3& p : verts_)
        b += tm ? p * *tm : p;
    return b;
}

bool Mesh::isValid() const {
    for (const Face& f : faces_)
        for (DWORD v : f.v)
            if (v >= verts_.size())
                return false;
    for (size_t mp = 0; mp < maps_.size(); ++mp) {
        if (!mapOn_[mp])
            continue;
        const MeshMap& m = maps_[mp];
        // A present channel must hold exactly one texture face per mesh face.
        if (m.tf.size() != faces_.size())
            return false;
        for (const TVFace& t : m.tf)
            for (DWORD i : t.t)
                if (i >= m.tv.size())
                    return false;
    }
    return true;
}
