/*
 * TestMeshObject answers the renderer's object query and creates one TestInstance per node. Each
 * instance rebuilds its placed mesh at frame begin and, in compileGeometry, builds a fresh MeshTop
 * that bounds the whole placed mesh and adds it to the ray server. When the server expands a
 * MeshTop, it makes one TriangleLeaf per face, using ids reserved once from the expansion context;
 * collapse unregisters and frees them. Leaves intersect through intersectTriangle and fill shade
 * records that point back at the instance as Shadeable. Leaves copy their triangle when built and
 * MeshTop takes its box when constructed, so frameBegin must run before compileGeometry.
 */
#pragma once
// A host mesh object with a renderer face, for driving the render driver: each render instance
// places its node's mesh at frame begin and registers one expandable primitive per frame whose
// children are the mesh's triangles. Every call of the renderer is logged.
#include <memory>
#include <string>
#include <vector>

#include "standins/host/INode.h"
#include "standins/host/Object.h"
#include "standins/qrender/HostConvert.h"
#include "standins/qrender/QRenderInstance.h"
#include "standins/qrender/QRenderObject.h"
#include "standins/qrender/Shadeable.h"
#include "standins/qrender/StaticTransformedMesh.h"
#include "standins/quon/HitShadeRecord.h"
#include "standins/quon/QuonContext.h"
#include "standins/quon/QuonCore.h"

namespace qrendertest {

using namespace QUtils;

// Three corners in world space.
struct Triangle {
    Vector a, b, c;
};

// Möller-Trumbore in double precision; the hit rules of the ray server's leaves.
inline int intersectTriangle(const Triangle& tri, int id, GenericPrimitive* self,
                             RayHitRecord& ray) {
    // Edges run from corner a. For example, a=(0,0,0), b=(1,0,0), c=(0,1,0) with a ray from
    // (0.25,0.25,1) along (0,0,-1) gives det 1, u 0.25, v 0.25 and t 1.
    double e1[3] = {tri.b.x - double(tri.a.x), tri.b.y - double(tri.a.y),
                    tri.b.z - double(tri.a.z)};
    double e2[3] = {tri.c.x - double(tri.a.x), tri.c.y - double(tri.a.y),
                    tri.c.z - double(tri.a.z)};
    double d[3] = {ray.direction.x, ray.direction.y, ray.direction.z};
    double p[3] = {d[1] * e2[2] - d[2] * e2[1], d[2] * e2[0] - d[0] * e2[2],
                   d[0] * e2[1] - d[1] * e2[0]};
    double det = e1[0] * p[0] + e1[1] * p[1] + e1[2] * p[2];
    // The negated test rejects a zero determinant (a ray parallel to the triangle's plane) and
    // also a NaN one.
    if (!(det != 0.0))
        return 0;
    double inv = 1.0 / det;
    double s[3] = {ray.origin.x - double(tri.a.x), ray.origin.y - double(tri.a.y),
                   ray.origin.z - double(tri.a.z)};
    double u = (s[0] * p[0] + s[1] * p[1] + s[2] * p[2]) * inv;
    // Bounds are inclusive, so a ray through a shared edge can hit both triangles, and the strict
    // distance test then keeps the first one tried. Every negated comparison also refuses NaN.
    if (!(u >= 0.0 && u <= 1.0))
        return 0;
    double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2],
                   s[0] * e1[1] - s[1] * e1[0]};
    double v = (d[0] * q[0] + d[1] * q[1] + d[2] * q[2]) * inv;
    if (!(v >= 0.0 && u + v <= 1.0))
        return 0;
    double t = (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]) * inv;
    // t has to lie strictly inside (tMin, tMax) and be strictly below the best hit found so far.
    if (!(t > ray.tMin && t < ray.tMax && t < ray.bestDistance))
        return 0;
    // Any hit on face skipId closer than skipDistance plus 0.0001 is refused.
    if (id == ray.skipId && t < ray.skipDistance + 0.0001)
        return 0;
    ray.bestDistance = t;
    ray.hitPrimitive = self;
    ray.hitId = id;
    ray.hitU = float(u);
    ray.hitV = float(v);
    // u and v are stored as floats, the distance stays double, and hitFlags is always 0.
    ray.hitFlags = 0;
    return 1;
}

inline Triangle placedTriangle(const StaticTransformedMesh& mesh, int face) {
    // The unit barycentric points pick corners a, b and c in that order, matching the weights
    // (1-u-v, u, v) used in the shade record.
    return {toVector(mesh.getPoint(face, Point3(1, 0, 0))),
            toVector(mesh.getPoint(face, Point3(0, 1, 0))),
            toVector(mesh.getPoint(face, Point3(0, 0, 1)))};
}

class TestInstance;

// A single triangle that copies its corners from the placed mesh when it is built, so later
// changes to the placement do not reach it.
class TriangleLeaf : public StaticPrimitive {
public:
    TriangleLeaf(TestInstance& owner, int face, int id);
    int isExpandable() override { return 0; }
    int getMemorySize() override { return 36; }
    Vector getShadingNormal(const RayHitRecord& hit) override;
    Vector getGeometricNormal(const RayHitRecord&) override {
        // The winding a, b, c decides which side the normal faces.
        return normalize(cross(tri_.b - tri_.a, tri_.c - tri_.a));
    }
    void fillShadeRecord(const RayHitRecord& hit, HitShadeRecord& record) override;
    int intersect(RayHitRecord& ray) override { return intersectTriangle(tri_, id_, this, ray); }
    int getTypeCode() override { return 3; }
    void getBBox(StaticBox& box) override {
        box.init();
        box.add(tri_.a);
        box.add(tri_.b);
        box.add(tri_.c);
    }
    // Nothing is split: both sides get the whole box.
    void splitBBox(int, float, StaticBox& left, StaticBox& right) override {
        getBBox(left);
        right = left;
    }
    int expand(ExpansionContext&, int) override { return 0; }
    int collapse(ExpansionContext&, int) override { return 0; }

private:
    TestInstance& owner_;
    int face_;
    int id_;
    Triangle tri_;
};

// Holds only a box. Its intersect always misses, so rays reach triangles only after the server
// expands it.
class MeshTop : public StaticPrimitive {
public:
    explicit MeshTop(TestInstance& owner);
    // Frees any leaves still held, without unregistering them.
    ~MeshTop() override { freeLeaves(); }
    int isExpandable() override { return 1; }
    int getMemorySize() override { return 64; }
    Vector getShadingNormal(const RayHitRecord&) override { return Vector(); }
    Vector getGeometricNormal(const RayHitRecord&) override { return Vector(); }
    void fillShadeRecord(const RayHitRecord&, HitShadeRecord&) override {}
    int intersect(RayHitRecord&) override { return 0; }
    int getTypeCode() override { return 0; }
    void getBBox(StaticBox& box) override { box = box_; }
    void splitBBox(int, float, StaticBox& left, StaticBox& right) override { left = right = box_; }
    int expand(ExpansionContext& ctx, int thread) override;
    int collapse(ExpansionContext& ctx, int thread) override;

private:
    void freeLeaves() {
        for (auto* l : leaves_)
            delete l;
        leaves_.clear();
    }
    TestInstance& owner_;
    StaticBox box_;
    // -1 until the first expand. It is kept through collapse, so a re-expanded MeshTop reuses the
    // same ids and results stay identical whatever collapses happen.
    int idBase_ = -1;
    std::vector<TriangleLeaf*> leaves_;
};

class TestMeshObject;

class TestInstance : public QRenderInstance, public Shadeable {
public:
    TestInstance(TestMeshObject& owner, INode* inode, QuonCore* core, int flags);
    // The instance owns its current MeshTop.
    ~TestInstance() override { delete top_; }
    void renderBegin(TimeValue t, QuonCore* core) override;
    void frameBegin(TimeValue t, QuonCore* core) override;
    int compileGeometry(QuonCore* core) override;
    void frameEnd(QuonCore* core) override;
    void renderEnd(QuonCore* core) override;
    // Every hit is shaded with fullShade and argument 0.
    int shadeHit(QuonContext& ctx) override { return fullShade(ctx, 0); }

    StaticMeshInfo meshInfo;
    StaticTransformedMesh placed;
    TestMeshObject& object;

private:
    MeshTop* top_ = nullptr;
};

class TestMeshObject : public TriObject, public QRenderObject {
public:
    explicit TestMeshObject(std::vector<std::string>& log, const char* name)
        : log_(log), name_(name) {}
    // Counts each time the renderer face is requested, and each release below, so tests can check
    // they balance.
    void* GetInterface(ULONG id) override {
        if (id == QRENDER_OBJECT_INTERFACE) {
            interfaceAsks++;
            return static_cast<QRenderObject*>(this);
        }
        return TriObject::GetInterface(id);
    }
    void ReleaseInterface(ULONG id, void*) override {
        if (id == QRENDER_OBJECT_INTERFACE)
            interfaceReleases++;
    }
    int init(ObjectState* os, INode* node, QuonCore* core) override {
        QRenderObject::init(os, node, core);
        note("init");
        return 1;
    }
    QRenderInstance* newRenderInstance(INode* node, QuonCore* core, int flags) override {
        note(std::string("newRenderInstance ") + node->GetName());
        return new TestInstance(*this, node, core, flags);
    }
    void deleteRenderInstance(QRenderInstance* inst) override {
        note(std::string("deleteRenderInstance ") + inst->GetINode()->GetName());
        // The cast matches the TestInstance that newRenderInstance allocated.
        delete static_cast<TestInstance*>(inst);
    }
    void renderBegin(TimeValue t, QuonCore* core) override {
        QRenderObject::renderBegin(t, core);
        note("renderBegin " + std::to_string(t));
    }
    void renderEnd(QuonCore* core) override {
        QRenderObject::renderEnd(core);
        note("renderEnd");
    }
    void frameBegin(TimeValue t, QuonCore* core) override {
        QRenderObject::frameBegin(t, core);
        note("frameBegin " + std::to_string(t));
        // Keeps the frame's interval for tests to read after the render.
        lastInterval[0] = core->getFrameData().intervalStart;
        lastInterval[1] = core->getFrameData().intervalEnd;
    }
    void frameEnd(QuonCore* core) override {
        QRenderObject::frameEnd(core);
        note("frameEnd");
    }
    // Prefixes the object's name so several objects can share one log.
    void note(const std::string& s) { log_.push_back(name_ + ": " + s); }

    int interfaceAsks = 0;
    int interfaceReleases = 0;
    double lastInterval[2] = {0, 0};

private:
    std::vector<std::string>& log_;
    std::string name_;
};

inline TriangleLeaf::TriangleLeaf(TestInstance& owner, int face, int id)
    : owner_(owner), face_(face), id_(id), tri_(placedTriangle(owner.placed, face)) {}

inline Vector TriangleLeaf::getShadingNormal(const RayHitRecord& hit) {
    // Weights (1-u-v, u, v) go to corners a, b and c. For example, u = v = 0.25 gives (0.5, 0.25,
    // 0.25).
    Point3 b(1.0f - hit.hitU - hit.hitV, hit.hitU, hit.hitV);
    return toVector(owner_.placed.getNormal(face_, b));
}

inline void TriangleLeaf::fillShadeRecord(const RayHitRecord& hit, HitShadeRecord& record) {
    record.primitive = this;
    record.shadeable = &owner_;
    record.hitId = hit.hitId;
    record.faceIndex = face_;
    // The same weights as the shading normal, kept together with the triangle's corner and edges.
    record.barycentric = Vector(1.0f - hit.hitU - hit.hitV, hit.hitU, hit.hitV);
    record.faceVertex0 = tri_.a;
    record.faceEdge1 = tri_.b - tri_.a;
    record.faceEdge2 = tri_.c - tri_.a;
}

inline MeshTop::MeshTop(TestInstance& owner) : owner_(owner) {
    const Mesh* mesh = owner.placed.getMesh();
    // With no mesh the loop does not run and the box stays empty.
    for (int f = 0; mesh && f < mesh->getNumFaces(); ++f) {
        Triangle t = placedTriangle(owner.placed, f);
        box_.add(t.a);
        box_.add(t.b);
        box_.add(t.c);
    }
}

inline int MeshTop::expand(ExpansionContext& ctx, int thread) {
    int faces = owner_.placed.getMesh()->getNumFaces();
    // Ids are reserved only once per MeshTop, one per face, and leaf f always gets idBase_ + f.
    if (idBase_ < 0)
        idBase_ = ctx.reserveIds(faces);
    for (int f = 0; f < faces; ++f) {
        leaves_.push_back(new TriangleLeaf(owner_, f, idBase_ + f));
        ctx.registerChild(thread, leaves_.back(), this, idBase_ + f);
    }
    // Reports 4 per leaf made; collapse reports the same amount per leaf freed, so the two
    // balance.
    return 4 * faces;
}

inline int MeshTop::collapse(ExpansionContext& ctx, int thread) {
    int n = static_cast<int>(leaves_.size());
    // Each leaf is unregistered before any is freed.
    for (auto* l : leaves_)
        ctx.unregisterChild(thread, l);
    freeLeaves();
    return 4 * n;
}

inline TestInstance::TestInstance(TestMeshObject& owner, INode* inode, QuonCore* core, int flags)
    : object(owner) {
    // init takes the object, node, core and flags that every lifecycle call below relies on.
    init(&owner, inode, core, flags);
}

inline void TestInstance::renderBegin(TimeValue t, QuonCore* core) {
    QRenderInstance::renderBegin(t, core);
    object.note(std::string("instance renderBegin ") + node->GetName());
}

inline void TestInstance::frameBegin(TimeValue t, QuonCore* core) {
    QRenderInstance::frameBegin(t, core);
    object.note(std::string("instance frameBegin ") + node->GetName());
    // Re-evaluates the node at t and places its mesh with this frame's transforms and material.
    // Leaves built later copy from this placement.
    meshInfo.update(node, node->EvalWorldState(t).obj, t, core, 0);
    placed.init(objToWorld, &meshInfo, objToWorld, mtl, instanceTM, 0.0f);
}

inline int TestInstance::compileGeometry(QuonCore* core) {
    object.note(std::string("compileGeometry ") + node->GetName());
    // Drops the previous frame's MeshTop and builds one from the placement just made. What
    // addStaticPrimitive returns is passed straight back.
    delete top_;
    top_ = new MeshTop(*this);
    RayServer& server = *core->getSequenceData().rayServer;
    int value = server.getRegistrationValue();
    return server.addStaticPrimitive(top_, 0, value);
}

inline void TestInstance::frameEnd(QuonCore* core) {
    QRenderInstance::frameEnd(core);
    object.note(std::string("instance frameEnd ") + node->GetName());
}

inline void TestInstance::renderEnd(QuonCore* core) {
    QRenderInstance::renderEnd(core);
    object.note(std::string("instance renderEnd ") + node->GetName());
    // Frees the last frame's MeshTop; the pointer is reset so the destructor does not free it
    // again.
    delete top_;
    top_ = nullptr;
}

} // namespace qrendertest
