#pragma once
// Test scenes for shading through the render driver: a slab (a box whose top face lies at
// z = 0 and whose bottom face lies `depth` below it: two parallel planes closed into one
// object) and a sphere, each one analytic primitive registered by its render instance, placed
// by its node's transform and shaded through the node's material. Lights in front of the slab
// (on the camera's side, +Z) and behind it come with them.
#include <memory>

#include "standins/host/INode.h"
#include "standins/host/Object.h"
#include "standins/qrender/QRenderInstance.h"
#include "standins/qrender/QRenderObject.h"
#include "standins/qrender/RenderDriver.h"
#include "standins/qrender/RenderLights.h"
#include "standins/qrender/Shadeable.h"
#include "standins/quon/GenericPrimitive.h"

namespace qktest {

// The shape of an analytic scene object, in object space.
struct ShapeSpec {
    enum Kind { Slab, Sphere } kind = Slab;
    // Slab: faces at z = 0 and z = -depth, sides at x, y = +-halfSize.
    float depth = 1.0f;
    float halfSize = 50.0f;
    // Sphere: centred on the object's origin.
    float radius = 1.0f;
};

// Renderer ids of the scene primitives start here, away from the ids that expanding
// primitives reserve.
inline constexpr int kScenePrimitiveIdBase = 1000000000;

class ShapeObject;

// The primitive of one instance for one frame, in world space.
class ShapePrimitive final : public QUtils::StaticPrimitive {
public:
    ShapePrimitive(const ShapeSpec& spec, const QUtils::Transform& objectToWorld,
                   QUtils::Shadeable* shadeable, int id);
    int isExpandable() override { return 0; }
    int getMemorySize() override { return 64; }
    // The outward normal of the face (slab) or point (sphere) hit.
    QUtils::Vector getShadingNormal(const QUtils::RayHitRecord& hit) override;
    QUtils::Vector getGeometricNormal(const QUtils::RayHitRecord& hit) override;
    void fillShadeRecord(const QUtils::RayHitRecord& hit, QUtils::HitShadeRecord& record) override;
    int intersect(QUtils::RayHitRecord& ray) override;
    // 20 for a slab, 21 for a sphere.
    int getTypeCode() override;
    void getBBox(QUtils::StaticBox& box) override { box = box_; }
    void splitBBox(int, float, QUtils::StaticBox& left, QUtils::StaticBox& right) override {
        left = right = box_;
    }
    int expand(QUtils::ExpansionContext&, int) override { return 0; }
    int collapse(QUtils::ExpansionContext&, int) override { return 0; }
    int id() const { return id_; }

private:
    QUtils::Vector worldNormal(const QUtils::Vector& objectNormal) const;
    // Tries a candidate distance; 1 when it became the ray's hit.
    int accept(QUtils::RayHitRecord& ray, double t, int face, const QUtils::Vector& local);

    ShapeSpec spec_;
    QUtils::Transform toWorld_;
    QUtils::Transform toObject_;
    QUtils::Shadeable* shadeable_;
    int id_;
    QUtils::StaticBox box_;
};

class ShapeInstance final : public QUtils::QRenderInstance, public QUtils::Shadeable {
public:
    ShapeInstance(ShapeObject& owner, INode* node, QUtils::QuonCore* core, int flags);
    int compileGeometry(QUtils::QuonCore* core) override;
    void renderEnd(QUtils::QuonCore* core) override;
    int shadeHit(QUtils::QuonContext& context) override { return fullShade(context, 0); }
    ShapePrimitive* primitive() const { return primitive_.get(); }

private:
    ShapeObject& owner_;
    std::unique_ptr<ShapePrimitive> primitive_;
};

class ShapeObject final : public TriObject, public QUtils::QRenderObject {
public:
    explicit ShapeObject(const ShapeSpec& s) : spec(s) {}
    void* GetInterface(ULONG id) override;
    void ReleaseInterface(ULONG, void*) override {}
    QUtils::QRenderInstance* newRenderInstance(INode* node, QUtils::QuonCore* core,
                                               int flags) override;
    void deleteRenderInstance(QUtils::QRenderInstance* instance) override;

    ShapeSpec spec;
};

// A new node in the host scene with a slab or sphere object, its transform and material.
INode* addSlab(float depth, float halfSize, const Matrix3& tm, Mtl* mtl);
INode* addSphere(float radius, const Matrix3& tm, Mtl* mtl);

// A view from z = distance down the -Z axis onto the origin, `size` x `size` pixels.
QUtils::RenderSettings topView(int size, float distance = 20.0f, float fieldOfView = 0.6f);
// A unit light in front of the slab (travelling down -Z towards its top face) and one behind
// it (travelling up +Z towards its bottom face).
std::unique_ptr<QUtils::DirectionalLight> lightInFront(float intensity = 1.0f);
std::unique_ptr<QUtils::DirectionalLight> lightBehind(float intensity = 1.0f);

} // namespace qktest
