#pragma once
// The host's triangle mesh: vertices, faces with smoothing groups and material ids, optional
// map channels of texture vertices and faces, and a face selection.
//
// Map channel 0 holds vertex colours and channels 1..99 texture coordinates; a channel may be
// absent (mapSupport is false), and callers must treat that as "no coordinates here".
#include <vector>

#include "standins/host/BitArray.h"
#include "standins/host/Box3.h"
#include "standins/host/WinTypes.h"

typedef USHORT MtlID;
typedef Point3 UVVert;

constexpr int MAX_MESHMAPS = 100;

class Face {
public:
    DWORD v[3] = {0, 0, 0};
    DWORD smGroup = 0;
    // Edge visibility and other flags in the low 16 bits, the material id in the high 16.
    DWORD flags = 0;

    void setVerts(DWORD a, DWORD b, DWORD c) {
        v[0] = a;
        v[1] = b;
        v[2] = c;
    }
    DWORD getVert(int i) const { return v[i]; }
    void setSmGroup(DWORD g) { smGroup = g; }
    DWORD getSmGroup() const { return smGroup; }
    void setMatID(MtlID id) { flags = (flags & 0xFFFFu) | (DWORD(id) << 16); }
    MtlID getMatID() const { return MtlID(flags >> 16); }
};

class TVFace {
public:
    DWORD t[3] = {0, 0, 0};

    TVFace() = default;
    TVFace(DWORD a, DWORD b, DWORD c) : t{a, b, c} {}
    void setTVerts(DWORD a, DWORD b, DWORD c) {
        t[0] = a;
        t[1] = b;
        t[2] = c;
    }
    DWORD getTVert(int i) const { return t[i]; }
};

// One map channel: its own vertices and one texture face per mesh face.
class MeshMap {
public:
    std::vector<UVVert> tv;
    std::vector<TVFace> tf;
};

class Mesh {
public:
    int getNumVerts() const { return int(verts_.size()); }
    void setNumVerts(int n);
    const Point3& getVert(int i) const { return verts_[size_t(i)]; }
    Point3& getVert(int i) { return verts_[size_t(i)]; }
    void setVert(int i, const Point3& p) { verts_[size_t(i)] = p; }

    int getNumFaces() const { return int(faces_.size()); }
    // Resizes the faces, the texture faces of every present channel and the face selection.
    void setNumFaces(int n);
    const Face& face(int f) const { return faces_[size_t(f)]; }
    Face& face(int f) { return faces_[size_t(f)]; }
    MtlID getFaceMtlIndex(int f) const { return faces_[size_t(f)].getMatID(); }
    void setFaceMtlIndex(int f, MtlID id) { faces_[size_t(f)].setMatID(id); }

    // Map channels: mapSupport is false for an absent channel and for any channel outside
    // 0..MAX_MESHMAPS-1.
    int getNumMaps() const { return int(maps_.size()); }
    bool mapSupport(int mp) const;
    // Makes a channel present (with one texture face per face, all on texture vertex 0) or
    // absent.
    void setMapSupport(int mp, bool support = true);
    void setNumMapVerts(int mp, int n);
    int getNumMapVerts(int mp) const;
    // The channel's data; only valid while mapSupport(mp).
    MeshMap& Map(int mp) { return maps_[size_t(mp)]; }
    const MeshMap& Map(int mp) const { return maps_[size_t(mp)]; }
    // Texture coordinates of a face corner in a channel; false when the channel is absent or
    // its data do not reach that corner.
    bool getMapCorner(int mp, int f, int corner, UVVert& uvw) const;

    // Face selection, sized with the faces.
    BitArray& FaceSel() { return faceSel_; }
    const BitArray& FaceSel() const { return faceSel_; }

    // Unnormalised cross product of the face's edges (its length is twice the area).
    Point3 FaceNormalUnnormalised(int f) const;
    // Unit face normal; zero for a degenerate face.
    Point3 getFaceNormal(int f) const;
    // The normal of a face corner: the face normal for smoothing group 0, otherwise the
    // normalised sum of the face normals of all faces at that vertex sharing a smoothing
    // group with the face.
    Point3 getCornerNormal(int f, int corner) const;

    // The box of the vertices, transformed by tm when given.
    Box3 getBoundingBox(const Matrix3* tm = nullptr) const;

    // Whether every face names existing vertices (and every texture face existing texture
    // vertices); callers that read outside meshes check this once.
    bool isValid() const;

private:
    std::vector<Point3> verts_;
    std::vector<Face> faces_;
    std::vector<MeshMap> maps_;
    std::vector<bool> mapOn_;
    BitArray faceSel_;
};
