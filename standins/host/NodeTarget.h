#pragma once
// Node targets: a camera (or light) node aimed at a target node by a look-at binding, and the
// host's target object that such a target node shows. Binding aims the node's -Z axis at the
// target at once (keeping its position); the binding is forgotten when either node is deleted.
#include "standins/host/Object.h"

class INode;

inline const Class_ID targetObjectClassID(0x1020, 0);

// The host's target object: nothing to render, a small marker in the viewports.
class TargetObject : public Object {
public:
    Class_ID ClassID() override { return targetObjectClassID; }
    SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
    void GetClassName(TSTR& s) override { s = "Target"; }
    ObjectState Eval(TimeValue) override { return ObjectState(this); }
    int IsRenderable() override { return 0; }
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage) override {
        return REF_SUCCEED;
    }
};

// Binds node to target (replacing an earlier binding) and aims it at the target at the
// host's current time; none unbinds. Marks the target node as a target.
void SetNodeTarget(INode* node, INode* target);
// The node's target, or none.
INode* GetNodeTarget(INode* node);
// Whether some node is bound to this one as its target.
bool IsTargetNode(INode* node);
// The transform at `from` whose -Z axis points at `to` and whose Y axis leans toward world +Z
// (world +Y when looking straight up or down).
Matrix3 LookAtTM(const Point3& from, const Point3& to);
