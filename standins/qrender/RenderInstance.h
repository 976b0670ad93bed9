#pragma once
// The host's view of one object instance being rendered: its node, material, mesh and
// transforms, and the per-face queries the host's shading asks of it. The renderer's
// QRenderInstance derives from it.
#include "standins/host/Box3.h"
#include "standins/host/Interval.h"
#include "standins/host/Matrix3.h"
#include "standins/host/WinTypes.h"

class INode;
class Mesh;
class Mtl;
class Object;

class RenderInstance {
public:
    virtual ~RenderInstance() = default;

    // The next instance in the renderer's list (none here: the renderer keeps its own list).
    virtual RenderInstance* Next() { return nullptr; }
    // The times for which the instance's mesh stays the same.
    virtual Interval MeshValidity() { return FOREVER; }
    virtual int NumLights() { return 0; }
    virtual void* Light(int) { return nullptr; }
    virtual BOOL CastsShadowsFrom(INode* /*light*/) { return TRUE; }
    virtual INode* GetINode() { return node; }
    virtual Object* GetEvalObject() { return evalObject; }
    virtual ULONG MtlRequirements(int /*mtlNum*/, int /*faceNum*/) { return 0; }
    // Per-face queries of the host's shading.
    virtual Point3 GetFaceNormal(int /*faceNum*/) { return Point3(0, 0, 1); }
    virtual Point3 GetFaceVertNormal(int /*faceNum*/, int /*vertNum*/) { return Point3(0, 0, 1); }
    virtual void GetFaceVertNormals(int /*faceNum*/, Point3 n[3]) {
        n[0] = n[1] = n[2] = Point3(0, 0, 1);
    }
    virtual Point3 GetCamVert(int /*vertNum*/) { return Point3(0, 0, 0); }
    virtual void GetObjVerts(int /*faceNum*/, Point3 p[3]) { p[0] = p[1] = p[2] = Point3(); }
    virtual void GetCamVerts(int /*faceNum*/, Point3 p[3]) { p[0] = p[1] = p[2] = Point3(); }
    virtual int GetFaceMtlIndex(int /*faceNum*/) { return 0; }
    virtual Mtl* GetMtl(int /*faceNum*/) { return mtl; }

    // The host's render-instance members.
    ULONG flags = 0;
    INode* node = nullptr;
    Object* evalObject = nullptr;
    Mtl* mtl = nullptr;
    Mesh* mesh = nullptr;
    Matrix3 objToWorld;
    Matrix3 objToCam;
    Matrix3 normalObjToCam;
    Matrix3 camToObj;
    Box3 obBox;
    Point3 center;
    float radius = 0.0f;
};
