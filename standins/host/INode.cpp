/*
 * Implements scene nodes: parent and child links, the parent-relative transform (one matrix or
 * keys by time), and the object and material references. World transforms are built by walking up
 * through GetParentTM. Every transform change goes through notifyTMChanged, which notifies the
 * node's dependents and then, recursively, each descendant's.
 */
#include "standins/host/INode.h"

#include <algorithm>

#include "standins/host/Interface.h"
#include "standins/host/MtlBase.h"

INode::~INode() {
    // The node is unlinked from its parent, and its children are left parentless rather than
    // deleted, so no node keeps a pointer to it.
    if (parent_) {
        auto& sib = parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), this), sib.end());
    }
    for (INode* c : children_)
        c->parent_ = nullptr;
}

INode* INode::GetChildNode(int i) const {
    return i >= 0 && size_t(i) < children_.size() ? children_[size_t(i)] : nullptr;
}

void INode::AttachChild(INode* child, int keepTM) {
    // Ignored: null, the node itself, an existing child, and the root.
    if (!child || child == this || child->parent_ == this || child->isRoot_)
        return;
    // Walking up from this node; if child is one of its ancestors, attaching would form a cycle.
    for (INode* p = this; p; p = p->parent_)
        if (p == child)
            return; // would make a cycle
    const TimeValue now = GetCOREInterface()->GetTime();
    // World transforms before the move, at the key times or now.
    std::map<TimeValue, Matrix3> worldKeys;
    Matrix3 worldNow = child->GetNodeTM(now);
    if (keepTM)
        for (auto& k : child->keys_)
            worldKeys[k.first] = k.second * child->GetParentTM(k.first);
    if (child->parent_) {
        auto& sib = child->parent_->children_;
        sib.erase(std::remove(sib.begin(), sib.end(), child), sib.end());
    }
    child->parent_ = this;
    children_.push_back(child);
    if (keepTM) {
        // The new local transform is world times the inverse of the new parent. Example: an old
        // parent at x=10 with the child at local x=5 gives world x=15; under a new parent at x=20
        // the child's local x becomes -5. Keyed nodes redo each key at its own time.
        if (child->keys_.empty())
            child->local_ = worldNow * Inverse(child->GetParentTM(now));
        else
            for (auto& k : worldKeys)
                child->keys_[k.first] = k.second * Inverse(child->GetParentTM(k.first));
    }
    child->notifyTMChanged();
}

void INode::Detach(TimeValue, int keepTM) {
    INode* root = this;
    while (root->parent_)
        root = root->parent_;
    // Only a non-root node that is not already directly under the root moves.
    if (root != this && parent_ != root)
        root->AttachChild(this, keepTM);
}

void INode::SetObjectRef(Object* o) {
    ReplaceReference(0, o);
}
void INode::SetMtl(Mtl* m) {
    ReplaceReference(1, m);
}

const ObjectState& INode::EvalWorldState(TimeValue t, BOOL) {
    // os_ is refreshed on every call, and the returned reference points at it, so it changes with
    // the next call.
    os_ = obj_ ? obj_->Eval(t) : ObjectState();
    return os_;
}

Matrix3 INode::localAt(TimeValue t, Interval& valid) const {
    if (keys_.empty())
        return local_;
    auto first = keys_.begin();
    auto last = std::prev(keys_.end());
    // Outside the keyed range the nearest end key is held, and validity reaches to infinity on
    // that side.
    if (t <= first->first) {
        valid &= Interval(TIME_NegInfinity, first->first);
        return first->second;
    }
    if (t >= last->first) {
        valid &= Interval(last->first, TIME_PosInfinity);
        return last->second;
    }
    // Between keys, the value holds only at t itself.
    valid &= Interval(t, t);
    auto hi = keys_.lower_bound(t);
    if (hi->first == t)
        return hi->second;
    auto lo = std::prev(hi);
    // Each of the four rows is blended by the weight f from KeyFraction.
    const float f = float(KeyFraction(t, lo->first, hi->first));
    Matrix3 m;
    for (int i = 0; i < 4; ++i)
        m[i] = lo->second[i] * (1.0f - f) + hi->second[i] * f;
    return m;
}

Matrix3 INode::GetParentTM(TimeValue t, Interval* valid) {
    if (!parent_)
        return Matrix3();
    return parent_->GetNodeTM(t, valid);
}

Matrix3 INode::GetNodeTM(TimeValue t, Interval* valid) {
    Interval v = FOREVER;
    // Validity merges the node's own interval with its parent's, recursively, so a keyed ancestor
    // narrows a child's interval.
    Matrix3 m = localAt(t, v) * GetParentTM(t, &v);
    if (valid)
        *valid &= v;
    return m;
}

void INode::SetNodeTM(TimeValue t, const Matrix3& tm) {
    if (isRoot_)
        return;
    // The world transform is turned back into a parent-relative one. A key is written while
    // animating or once keys exist; otherwise the constant is replaced.
    Matrix3 local = tm * Inverse(GetParentTM(t));
    if (Animating() || !keys_.empty())
        keys_[t] = local;
    else
        local_ = local;
    notifyTMChanged();
}

Matrix3 INode::GetObjectTM(TimeValue t, Interval* valid) {
    // The offset is applied first, then the node transform.
    return offset_ * GetNodeTM(t, valid);
}
Matrix3 INode::GetObjTMBeforeWSM(TimeValue t, Interval* valid) {
    return GetObjectTM(t, valid);
}
Matrix3 INode::GetObjTMAfterWSM(TimeValue t, Interval* valid) {
    return GetObjectTM(t, valid);
}

void INode::SetObjOffsetTM(const Matrix3& m) {
    offset_ = m;
    notifyTMChanged();
}

void INode::SetObjOffsetPos(const Point3& p) {
    offset_.SetTrans(p);
    notifyTMChanged();
}

void INode::notifyTMChanged() {
    NotifyDependents(FOREVER, PART_TM, REFMSG_CHANGE);
    // Children are notified too, because their world transforms follow this node's.
    for (INode* c : children_)
        c->notifyTMChanged();
}

RefTargetHandle INode::GetReference(int i) {
    if (i == 0)
        return obj_;
    if (i == 1)
        return mtl_;
    return nullptr;
}

void INode::SetReference(int i, RefTargetHandle t) {
    // dynamic_cast stores null for a target of the wrong type.
    if (i == 0)
        obj_ = dynamic_cast<Object*>(t);
    else if (i == 1)
        mtl_ = dynamic_cast<Mtl*>(t);
}

RefResult INode::NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage) {
    return REF_SUCCEED;
}
