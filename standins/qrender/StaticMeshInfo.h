#pragma once
// A node's mesh evaluated at one time, kept for rendering: the mesh itself, the normal of every
// face corner, and texture coordinates by channel.
#include <vector>

#include "standins/host/Interval.h"
#include "standins/host/Mesh.h"

class INode;
class Object;

namespace QUtils {

class QuonCore;

class StaticMeshInfo {
public:
    StaticMeshInfo() = default;
    StaticMeshInfo(const StaticMeshInfo&) = delete;
    StaticMeshInfo& operator=(const StaticMeshInfo&) = delete;

    // Back to the empty mesh.
    void init();
    // Takes the render mesh of the node's evaluated object at t (flags: 1 for motion-blur
    // samples) and computes the corner normals. An object without a mesh, or a mesh whose faces
    // name missing vertices, leaves the mesh empty. 1 when a mesh was taken, else 0.
    int update(INode* node, Object* object, TimeValue t, QuonCore* core, int flags);
    // Frees the mesh and the normals.
    void freeMem();

    // The normal of a face corner (the host's smoothing), (0, 0, 0) outside the mesh.
    Point3 getVertexNormal(int face, int corner) const;
    // The texture coordinates of the face's three corners in a channel; nonzero when the
    // channel is present, else 0 with the coordinates zeroed. flags are kept for the renderer.
    int getTexCoords(Point3 uvw[3], int channel, int face, int flags) const;

    Mesh& getMesh() { return mesh_; }
    const Mesh& getMesh() const { return mesh_; }
    TimeValue getTime() const { return time_; }
    int getFlags() const { return flags_; }

    // Every corner's normal of a valid mesh (face f, corner c at f * 3 + c), as
    // Mesh::getCornerNormal answers each of them.
    static void cornerNormals(const Mesh& mesh, std::vector<Point3>& normals);

private:
    Mesh mesh_;
    std::vector<Point3> cornerNormals_;
    TimeValue time_ = 0;
    int flags_ = 0;
};

} // namespace QUtils
