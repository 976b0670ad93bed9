#pragma once
// Scene objects: BaseObject (viewport drawing, hit testing, bounding boxes, rollouts),
// Object (evaluated at a time, with a validity interval, convertible to other types),
// GeomObject (geometry that yields a render mesh) and TriObject, the host's plain mesh object.
//
// An object is evaluated through its node (INode::EvalWorldState), which calls Eval; Eval may
// throw, and callers that must survive a faulty object catch it.
#include "standins/host/Box3.h"
#include "standins/host/Mesh.h"
#include "standins/host/Reference.h"

class INode;
class ViewExp;
class Object;
class CreateMouseCallBack;

// The result of evaluating an object at a time: the object and, when the object gives one, a
// transform of its own applied before the node's (a camera shows its lens shift that way),
// with the times it holds. The state keeps its own copy of the transform.
class ObjectState {
public:
    Object* obj = nullptr;

    ObjectState() = default;
    explicit ObjectState(Object* o) : obj(o) {}
    // The object's validity at t; empty without an object.
    Interval Validity(TimeValue t) const;

    // The state's transform, or none.
    Matrix3* GetTM() { return hasTM_ ? &tm_ : nullptr; }
    const Matrix3* GetTM() const { return hasTM_ ? &tm_ : nullptr; }
    // Copies the transform (none clears it) and the times it holds.
    void SetTM(const Matrix3* mat, Interval valid) {
        hasTM_ = mat != nullptr;
        tm_ = mat ? *mat : Matrix3();
        tmValid_ = mat ? valid : FOREVER;
    }
    // The times the transform holds (forever without one).
    Interval tmValid() const { return tmValid_; }

private:
    bool hasTM_ = false;
    Matrix3 tm_;
    Interval tmValid_ = FOREVER;
};

// Display flags.
constexpr int USE_DAMAGE_RECT = 1 << 0;
// Hit-test flags.
constexpr int HIT_SELONLY = 1 << 0;
constexpr int HIT_UNSELONLY = 1 << 2;
constexpr int HIT_ABORTONHIT = 1 << 3;

class BaseObject : public ReferenceTarget {
public:
    // Draws the object for `inode` into the view's graphics window; answers 0.
    virtual int Display(TimeValue, INode*, ViewExp*, int /*flags*/) { return 0; }
    // Nonzero when the object lies in the hit region made from (type, crossing, p).
    virtual int HitTest(TimeValue, INode*, int /*type*/, int /*crossing*/, int /*flags*/,
                        IPoint2* /*p*/, ViewExp*) {
        return 0;
    }
    virtual void GetWorldBoundBox(TimeValue, INode*, ViewExp*, Box3& box) { box.Init(); }
    virtual void GetLocalBoundBox(TimeValue, INode*, ViewExp*, Box3& box) { box.Init(); }
    // How the object is created by mouse; none when creation goes another way.
    virtual CreateMouseCallBack* GetCreateMouseCallBack() { return nullptr; }
    // The base of the default name of a node made for the object: the class name.
    virtual void InitNodeName(TSTR& s) { GetClassName(s); }
    // Whether the object draws its own selection highlight (so the host draws none).
    virtual int DrawsOwnSelectionHighlight() { return 0; }
};

class Object : public BaseObject {
public:
    virtual ObjectState Eval(TimeValue t) = 0;
    // The times for which the object's evaluation at t stays the same.
    virtual Interval ObjectValidity(TimeValue) { return FOREVER; }
    virtual int CanConvertToType(Class_ID) { return 0; }
    // The object as another type (this object itself, or a new one the caller deletes when it
    // differs from this); none when it cannot convert.
    virtual Object* ConvertToType(TimeValue, Class_ID) { return nullptr; }
    // Box of the object's points, transformed by tm when given.
    virtual void GetDeformBBox(TimeValue, Box3& box, Matrix3* /*tm*/ = nullptr,
                               BOOL /*useSel*/ = FALSE) {
        box.Init();
    }
    virtual int IsRenderable() { return 1; }
    // The object at the bottom of the node's object stack; nodes here hold no modifiers.
    virtual Object* FindBaseObject() { return this; }
};

class GeomObject : public Object {
public:
    SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
    // The mesh to render at t. The default converts to a TriObject and hands out a copy of
    // its mesh (needDelete set: the caller deletes it); none when the object cannot convert.
    virtual Mesh* GetRenderMesh(TimeValue t, INode* inode, BOOL& needDelete);
};

class TriObject : public GeomObject {
public:
    Mesh mesh;

    Mesh& GetMesh() { return mesh; }
    void SetValidity(const Interval& v) { validity_ = v; }

    Class_ID ClassID() override { return triObjectClassID; }
    void GetClassName(TSTR& s) override { s = "Mesh"; }
    ObjectState Eval(TimeValue) override { return ObjectState(this); }
    Interval ObjectValidity(TimeValue) override { return validity_; }
    int CanConvertToType(Class_ID c) override { return c == triObjectClassID; }
    Object* ConvertToType(TimeValue, Class_ID c) override {
        return c == triObjectClassID ? this : nullptr;
    }
    Mesh* GetRenderMesh(TimeValue, INode*, BOOL& needDelete) override {
        needDelete = FALSE;
        return &mesh;
    }
    void GetDeformBBox(TimeValue, Box3& box, Matrix3* tm = nullptr, BOOL = FALSE) override {
        box = mesh.getBoundingBox(tm);
    }
    ReferenceTarget* Clone(RemapDir& remap) override;
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage) override {
        return REF_SUCCEED;
    }

private:
    Interval validity_ = FOREVER;
};

inline Interval ObjectState::Validity(TimeValue t) const {
    return obj ? obj->ObjectValidity(t) : NEVER;
}
