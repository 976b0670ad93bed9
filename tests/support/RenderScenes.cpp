/*
 * Builds analytic slab and sphere objects for render tests: ShapeObject hands the renderer a
 * ShapeInstance per node, whose compileGeometry makes a world-space ShapePrimitive and registers
 * it with the ray server, and renderEnd frees it. The primitive maps each ray into object space,
 * solves the sphere quadratic or the box slab test, and stores the face and local hit point in the
 * ray record; normals and shade records are later derived from those fields. Free helpers add
 * nodes, a camera looking down -Z and two opposing directional lights.
 */
#include "RenderScenes.h"

#include <cmath>

#include "standins/host/Interface.h"
#include "standins/qrender/HostConvert.h"
#include "standins/quon/HitShadeRecord.h"
#include "standins/quon/QuonCore.h"

namespace qktest {

using QUtils::RayHitRecord;
using QUtils::Vector;

namespace {

// Object-space outward normals indexed by face: 2*axis for the positive side, 2*axis+1 for the
// negative, so face 4 is the top at z = 0 and face 5 the bottom.
const Vector kBoxNormals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

} // namespace

ShapePrimitive::ShapePrimitive(const ShapeSpec& spec, const QUtils::Transform& objectToWorld,
                               QUtils::Shadeable* shadeable, int id)
    : spec_(spec), toWorld_(objectToWorld), toObject_(objectToWorld.inverse()),
      shadeable_(shadeable), id_(id) {
    Vector lo, hi;
    if (spec.kind == ShapeSpec::Slab) {
        lo = Vector(-spec.halfSize, -spec.halfSize, -spec.depth);
        hi = Vector(spec.halfSize, spec.halfSize, 0.0f);
    } else {
        lo = Vector(-spec.radius, -spec.radius, -spec.radius);
        hi = Vector(spec.radius, spec.radius, spec.radius);
    }
    // Bit 0 of c picks x, bit 1 y and bit 2 z, so c = 5 is (hi.x, lo.y, hi.z); enclosing all eight
    // transformed corners keeps the world box valid under rotation.
    for (int c = 0; c < 8; ++c)
        box_.add(
            toWorld_.point(Vector(c & 1 ? hi.x : lo.x, c & 2 ? hi.y : lo.y, c & 4 ? hi.z : lo.z)));
}

int ShapePrimitive::getTypeCode() {
    return spec_.kind == ShapeSpec::Slab ? 20 : 21;
}

Vector ShapePrimitive::worldNormal(const Vector& n) const {
    // The inverse transpose: component i is the i-th row of the inverse dotted with n.
    Vector w(dot(toObject_.m[0], n), dot(toObject_.m[1], n), dot(toObject_.m[2], n));
    // Normalising is required because the inverse transpose changes length whenever the transform
    // scales.
    return normalize(w);
}

Vector ShapePrimitive::getShadingNormal(const RayHitRecord& hit) {
    return getGeometricNormal(hit);
}

Vector ShapePrimitive::getGeometricNormal(const RayHitRecord& hit) {
    if (spec_.kind == ShapeSpec::Slab)
        return worldNormal(kBoxNormals[hit.hitFlags >= 0 && hit.hitFlags < 6 ? hit.hitFlags : 4]);
    return worldNormal(hit.hitWidth0);
}

void ShapePrimitive::fillShadeRecord(const RayHitRecord& hit, QUtils::HitShadeRecord& record) {
    record.primitive = this;
    record.shadeable = shadeable_;
    record.hitId = hit.hitId;
    // The barycentric field carries the local x and y that accept stored in hitU and hitV.
    record.faceIndex = spec_.kind == ShapeSpec::Slab ? hit.hitFlags : 0;
    record.barycentric = Vector(hit.hitU, hit.hitV, 0.0f);
}

int ShapePrimitive::accept(RayHitRecord& ray, double t, int face, const Vector& local) {
    // The negated form also rejects a NaN t; a candidate must lie strictly inside the ray's range
    // and nearer than any earlier hit.
    if (!(t > ray.tMin && t < ray.tMax && t < ray.bestDistance))
        return 0;
    // Hits on the primitive named by skipId are ignored up to 0.0001 beyond skipDistance.
    if (id_ == ray.skipId && t < ray.skipDistance + 0.0001)
        return 0;
    ray.bestDistance = t;
    ray.hitPrimitive = this;
    ray.hitId = id_;
    ray.hitFlags = face;
    ray.hitWidth0 = local;
    ray.hitWidth1 = Vector();
    ray.hitU = local.x;
    ray.hitV = local.y;
    return 1;
}

int ShapePrimitive::intersect(RayHitRecord& ray) {
    // In object space: the affine map keeps the ray's distances.
    Vector o = toObject_.point(ray.origin);
    Vector d = toObject_.vector(ray.direction);
    double od[3] = {o.x, o.y, o.z}, dd[3] = {d.x, d.y, d.z};
    if (spec_.kind == ShapeSpec::Sphere) {
        double a = dd[0] * dd[0] + dd[1] * dd[1] + dd[2] * dd[2];
        double b = 2.0 * (dd[0] * od[0] + dd[1] * od[1] + dd[2] * od[2]);
        double r = spec_.radius;
        double c = od[0] * od[0] + od[1] * od[1] + od[2] * od[2] - r * r;
        double disc = b * b - 4.0 * a * c;
        // A zero direction gives a = 0 and no hit. Example: origin (0,0,5), direction (0,0,-1), r
        // = 1 gives a = 1, b = -10, c = 24, disc = 4, roots 4 and 6.
        if (!(a > 0.0) || !(disc >= 0.0))
            return 0;
        double q = std::sqrt(disc);
        // The nearer root is tried first; if it is rejected, for instance because it lies before
        // tMin when the ray starts inside, the far root is tried.
        for (double t : {(-b - q) / (2.0 * a), (-b + q) / (2.0 * a)}) {
            Vector p(float(od[0] + t * dd[0]), float(od[1] + t * dd[1]), float(od[2] + t * dd[2]));
            if (accept(ray, t, 0, normalize(p)))
                return 1;
        }
        return 0;
    }
    const double lo[3] = {-spec_.halfSize, -spec_.halfSize, -spec_.depth};
    const double hi[3] = {spec_.halfSize, spec_.halfSize, 0.0};
    double tNear = -1e300, tFar = 1e300;
    int faceNear = -1, faceFar = -1;
    for (int axis = 0; axis < 3; ++axis) {
        // A ray parallel to this axis can only hit if its origin already lies between the two
        // planes of that axis.
        if (dd[axis] == 0.0) {
            if (od[axis] < lo[axis] || od[axis] > hi[axis])
                return 0;
            continue;
        }
        double t0 = (lo[axis] - od[axis]) / dd[axis];
        double t1 = (hi[axis] - od[axis]) / dd[axis];
        // Entering through the low side means meeting the face whose normal points down.
        int f0 = 2 * axis + 1, f1 = 2 * axis;
        if (t0 > t1) {
            std::swap(t0, t1);
            std::swap(f0, f1);
        }
        // tNear becomes the latest entry over all axes and tFar the earliest exit, each keeping
        // its face. Example: origin (0,0,5), direction (0,0,-1), depth 1 enters face 4 at t = 5
        // and leaves face 5 at t = 6.
        if (t0 > tNear) {
            tNear = t0;
            faceNear = f0;
        }
        if (t1 < tFar) {
            tFar = t1;
            faceFar = f1;
        }
    }
    // An empty overlap is a miss; the negation also catches NaN.
    if (!(tNear <= tFar))
        return 0;
    auto local = [&](double t) {
        return Vector(float(od[0] + t * dd[0]), float(od[1] + t * dd[1]), float(od[2] + t * dd[2]));
    };
    // Both faces stay -1 only when every axis is parallel; otherwise the entry is tried first and
    // the exit only if the entry was rejected.
    if (faceNear >= 0 && accept(ray, tNear, faceNear, local(tNear)))
        return 1;
    return faceFar >= 0 && accept(ray, tFar, faceFar, local(tFar));
}

ShapeInstance::ShapeInstance(ShapeObject& owner, INode* inode, QUtils::QuonCore* core, int flags)
    : owner_(owner) {
    init(&owner, inode, core, flags);
}

int ShapeInstance::compileGeometry(QUtils::QuonCore* core) {
    QUtils::RayServer& server = core->getRayServer();
    // The same registration value offsets the primitive id from kScenePrimitiveIdBase and is
    // passed to addStaticPrimitive.
    int value = server.getRegistrationValue();
    // A fresh primitive is built on each compile from the current objToWorld, with this instance
    // as its shadeable.
    primitive_ = std::make_unique<ShapePrimitive>(owner_.spec, QUtils::toTransform(objToWorld),
                                                  this, kScenePrimitiveIdBase + value);
    return server.addStaticPrimitive(primitive_.get(), 0, value);
}

void ShapeInstance::renderEnd(QUtils::QuonCore* core) {
    // The base renderEnd runs while the primitive still exists; it is freed only afterwards.
    QRenderInstance::renderEnd(core);
    primitive_.reset();
}

void* ShapeObject::GetInterface(ULONG id) {
    // Only the render-object interface is answered here; every other id goes to TriObject.
    if (id == QUtils::QRENDER_OBJECT_INTERFACE)
        return static_cast<QUtils::QRenderObject*>(this);
    return TriObject::GetInterface(id);
}

QUtils::QRenderInstance* ShapeObject::newRenderInstance(INode* node, QUtils::QuonCore* core,
                                                        int flags) {
    return new ShapeInstance(*this, node, core, flags);
}

void ShapeObject::deleteRenderInstance(QUtils::QRenderInstance* instance) {
    // newRenderInstance created the instance as a ShapeInstance, so it is deleted as one.
    delete static_cast<ShapeInstance*>(instance);
}

namespace {

INode* addShape(const ShapeSpec& spec, const Matrix3& tm, Mtl* mtl) {
    INode* node = GetCOREInterface()->CreateObjectNode(new ShapeObject(spec));
    // The transform is set at time 0.
    node->SetNodeTM(0, tm);
    node->SetMtl(mtl);
    return node;
}

} // namespace

INode* addSlab(float depth, float halfSize, const Matrix3& tm, Mtl* mtl) {
    ShapeSpec s;
    s.kind = ShapeSpec::Slab;
    s.depth = depth;
    s.halfSize = halfSize;
    return addShape(s, tm, mtl);
}

INode* addSphere(float radius, const Matrix3& tm, Mtl* mtl) {
    ShapeSpec s;
    s.kind = ShapeSpec::Sphere;
    s.radius = radius;
    return addShape(s, tm, mtl);
}

QUtils::RenderSettings topView(int size, float distance, float fieldOfView) {
    QUtils::RenderSettings s;
    s.width = s.height = size;
    // Only the offset is set, moving the camera to z = distance; the rotation keeps its default.
    s.cameraToWorld.offs = Vector(0.0f, 0.0f, distance);
    s.fieldOfView = fieldOfView;
    return s;
}

std::unique_ptr<QUtils::DirectionalLight> lightInFront(float intensity) {
    // The same intensity goes to all three colour channels; only the direction differs between the
    // two lights.
    return std::make_unique<QUtils::DirectionalLight>(Vector(0, 0, -1),
                                                      Vector(intensity, intensity, intensity));
}

std::unique_ptr<QUtils::DirectionalLight> lightBehind(float intensity) {
    return std::make_unique<QUtils::DirectionalLight>(Vector(0, 0, 1),
                                                      Vector(intensity, intensity, intensity));
}

} // namespace qktest
