#pragma once
// Fur render instances: one for every scene node that carries a fur object, made by the fur's
// renderer object. Per frame an instance places the source node (its transform and a placed
// copy of its mesh) and, when the renderer compiles geometry, reads the fur parameters into a
// new fur primitive and registers that with the ray server. The primitives of a frame live
// until the next compile, render end or the instance's end; the ray server forgets them
// before the next compile.
//
// FurInstance is what both kinds share: the surface-properties registry and the Shadeable
// face through which the renderer shades hits on the hairs. QuonFurInstance renders without
// motion blur; MovingQuonFurInstance (plugins/fur/render/MovingFurInstance.h) with it.
#include <memory>

#include "plugins/fur/render/FurShadingFaces.h"
#include "standins/host/Mesh.h"
#include "standins/qrender/QRenderInstance.h"
#include "standins/qrender/StaticTransformedMesh.h"

class QuonFur;
class FurRenderObject;
class StaticFurPrimitive;
class Texmap;

class FurInstance : public QUtils::QRenderInstance {
public:
    // Calls the base init with the fur's renderer object, the node, the core and the flags.
    FurInstance(QuonFur& fur, INode* node, QUtils::QuonCore* core, int flags, int moving);
    ~FurInstance() override;
    FurInstance(const FurInstance&) = delete;
    FurInstance& operator=(const FurInstance&) = delete;

    QuonFur& fur() { return fur_; }
    FurRenderObject& furRenderObject();
    // The fur's source node (read at t); none without one.
    INode* sourceNode(TimeValue t);
    // generateWcoord and wChannel at the instance's time.
    void readTextureSettings(int& generateW, int& wChannel);

    // The host's per-face queries: no face geometry of its own.
    Interval MeshValidity() override { return FOREVER; }
    Point3 GetFaceNormal(int) override { return Point3(0, 0, 1); }
    Point3 GetFaceVertNormal(int, int) override { return Point3(0, 0, 1); }
    void GetFaceVertNormals(int, Point3[3]) override {}
    Point3 GetCamVert(int) override { return Point3(0, 0, 0); }
    void GetObjVerts(int, Point3[3]) override {}
    void GetCamVerts(int, Point3[3]) override {}
    int GetFaceMtlIndex(int) override { return 0; }

    FurSurfaceProperties surfaceProperties;
    FurShadeable shadeable;

protected:
    // Object-to-world from the source node's transform at t; object-to-camera after it.
    void placeSource(INode* node, TimeValue t);

private:
    QuonFur& fur_;
};

class QuonFurInstance final : public FurInstance {
public:
    QuonFurInstance(QuonFur& fur, INode* node, QUtils::QuonCore* core, int flags);
    ~QuonFurInstance() override;

    // Places the renderer object's mesh with the source node's transform at t.
    void frameBegin(TimeValue t, QUtils::QuonCore* core) override;
    // A new primitive with this frame's parameters, registered as a static primitive: the ray
    // server's answer, or 0 without a source node (or without memory for the primitive).
    int compileGeometry(QUtils::QuonCore* core) override;
    void renderEnd(QUtils::QuonCore* core) override;

    FurShadeData shadeData;
    QUtils::StaticTransformedMesh transformedMesh;
    Mesh hostMesh;
    int generateW = 0;
    int wChannel = 0;
    std::unique_ptr<StaticFurPrimitive> primitive;
};
