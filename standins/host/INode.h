#pragma once
// Scene nodes: a place in the hierarchy, a transform over time, the object the node shows,
// an object offset, a material, and display state (selection, freezing, hiding, showing as
// dependent, wire colour).
//
// A node's transform is kept relative to its parent, so moving a parent moves its children.
// It is either constant (valid forever) or keyed: keys hold the parent-relative transform at
// their times, rows interpolated linearly between them and held outside them. Setting a
// transform adds a key at that time while the host animates or once the node has keys.
//
// Nodes belong to the scene (Interface), not to their dependents: dropping the last reference
// to a node does not delete it; Interface::DeleteNode does, telling its dependents first.
// Reference 0 is the node's object, reference 1 its material.
#include <map>
#include <string>
#include <vector>

#include "standins/host/Object.h"

class Mtl;

class INode : public ReferenceTarget {
public:
    INode() = default;
    ~INode() override;

    const char* GetName() const { return name_.c_str(); }
    void SetName(const char* s) { name_ = s ? s : ""; }

    Class_ID ClassID() override { return nodeClassID; }
    SClass_ID SuperClassID() override { return BASENODE_CLASS_ID; }
    BOOL AutoDeletes() override { return FALSE; }

    // Hierarchy. The scene's root node is the only node without a parent.
    INode* GetParentNode() const { return parent_; }
    BOOL IsRootNode() const { return parent_ == nullptr && isRoot_; }
    int NumberOfChildren() const { return int(children_.size()); }
    INode* GetChildNode(int i) const;
    // Makes child a child of this node, keeping its world transform when keepTM is set.
    void AttachChild(INode* child, int keepTM = 1);
    // Moves the node under the scene root.
    void Detach(TimeValue t, int keepTM = 1);

    // The object and the material.
    Object* GetObjectRef() const { return obj_; }
    void SetObjectRef(Object* o);
    Mtl* GetMtl() const { return mtl_; }
    void SetMtl(Mtl* m);

    // The object evaluated at t (no modifiers or space warps here). Exceptions thrown by the
    // object pass through.
    const ObjectState& EvalWorldState(TimeValue t, BOOL evalHidden = TRUE);

    // World transform of the node's pivot; `valid` is narrowed to the times it holds.
    Matrix3 GetNodeTM(TimeValue t, Interval* valid = nullptr);
    void SetNodeTM(TimeValue t, const Matrix3& tm);
    Matrix3 GetParentTM(TimeValue t, Interval* valid = nullptr);
    // Object transform: the object offset followed by the node transform.
    Matrix3 GetObjectTM(TimeValue t, Interval* valid = nullptr);
    Matrix3 GetObjTMBeforeWSM(TimeValue t, Interval* valid = nullptr);
    Matrix3 GetObjTMAfterWSM(TimeValue t, Interval* valid = nullptr);
    int NumNodeTMKeys() const { return int(keys_.size()); }

    // Object offset: the object's placement relative to the node's pivot.
    Matrix3 GetObjOffsetTM() const { return offset_; }
    void SetObjOffsetTM(const Matrix3& m);
    Point3 GetObjOffsetPos() const { return offset_.GetTrans(); }
    void SetObjOffsetPos(const Point3& p);

    // Display state. Selection is the scene's (Interface::SelectNode).
    int Selected() const { return selected_; }
    int IsFrozen() const { return frozen_; }
    void Freeze(BOOL on) { frozen_ = on != 0; }
    // Whether the host shows the node as dependent (the nodes that depend on the one being
    // edited, while the host shows dependencies). The host draws such nodes in its own colour,
    // which the objects keep, as they keep the colour of frozen nodes.
    int Dependent() const { return dependent_; }
    void SetDependent(BOOL on) { dependent_ = on != 0; }
    int IsHidden() const { return hidden_; }
    void Hide(BOOL on) { hidden_ = on != 0; }
    DWORD GetWireColor() const { return wire_; }
    void SetWireColor(DWORD c) { wire_ = c; }

    int NumRefs() override { return 2; }
    RefTargetHandle GetReference(int i) override;
    void SetReference(int i, RefTargetHandle t) override;
    RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget, PartID& partID,
                               RefMessage message) override;

private:
    friend class Interface;
    Matrix3 localAt(TimeValue t, Interval& valid) const;
    void notifyTMChanged();

    std::string name_;
    bool isRoot_ = false;
    INode* parent_ = nullptr;
    std::vector<INode*> children_;
    Object* obj_ = nullptr;
    Mtl* mtl_ = nullptr;
    ObjectState os_;
    Matrix3 local_;
    std::map<TimeValue, Matrix3> keys_;
    Matrix3 offset_;
    bool selected_ = false, frozen_ = false, hidden_ = false, dependent_ = false;
    DWORD wire_ = RGB(88, 144, 225);
};
