/*
 * Keeps look-at bindings in a static list of links that reference both nodes. A link clears its
 * pointer when a node's deletion is notified. Each public call first purges dead links and then
 * searches or edits the list. SetNodeTarget also aims the node once through LookAtTM.
 */
#include "standins/host/NodeTarget.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "standins/host/INode.h"
#include "standins/host/Interface.h"

namespace {

// One binding, holding both nodes as references so their deletion reaches it.
class TargetLink : public ReferenceMaker {
public:
    INode* node = nullptr;
    INode* target = nullptr;

    int NumRefs() override { return 2; }
    RefTargetHandle GetReference(int i) override { return i == 0 ? node : target; }
    void SetReference(int i, RefTargetHandle t) override {
        (i == 0 ? node : target) = dynamic_cast<INode*>(t);
    }
    RefResult NotifyRefChanged(const Interval&, RefTargetHandle h, PartID&,
                               RefMessage message) override {
        // Only the pointer is cleared here. Erasing the link would destroy this object inside its
        // own notification, so purge removes it later.
        if (message == REFMSG_TARGET_DELETED) {
            if (h == node)
                node = nullptr;
            if (h == target)
                target = nullptr;
        }
        return REF_SUCCEED;
    }
    bool alive() const { return node && target; }
};

std::vector<std::unique_ptr<TargetLink>>& links() {
    // A function-local static, built on first use.
    static std::vector<std::unique_ptr<TargetLink>> l;
    return l;
}

// Forgets bindings one of whose nodes is gone (outside any notification).
void purge() {
    auto& l = links();
    l.erase(std::remove_if(l.begin(), l.end(), [](auto& k) { return !k->alive(); }), l.end());
}

} // namespace

Matrix3 LookAtTM(const Point3& from, const Point3& to) {
    Point3 z = from - to;
    const float len = Length(z);
    // When the points coincide, the axis falls back to world +Z.
    z = len > 0.0f ? z / len : Point3(0.0f, 0.0f, 1.0f);
    Point3 up(0.0f, 0.0f, 1.0f);
    // When up is nearly parallel to z, the cross product nearly vanishes, so +Y is used instead.
    // Example: from (0,0,10) to the origin gives z=(0,0,1), dot 1.
    if (std::fabs(DotProd(z, up)) > 0.999f)
        up = Point3(0.0f, 1.0f, 0.0f);
    Point3 x = CrossProd(up, z);
    // With up not parallel to z, x becomes a unit vector and y = z×x is unit and perpendicular.
    // That gives an orthonormal frame whose -Z points at `to`.
    x = x / Length(x);
    const Point3 y = CrossProd(z, x);
    return Matrix3(x, y, z, from);
}

void SetNodeTarget(INode* node, INode* target) {
    purge();
    auto& l = links();
    // Any earlier binding of node is dropped first, so a node has at most one. For an unbind, this
    // step is all that happens.
    l.erase(std::remove_if(l.begin(), l.end(), [&](auto& k) { return k->node == node; }), l.end());
    // A null node, a null target, or a node targeting itself leaves the node unbound.
    if (!node || !target || node == target)
        return;
    auto link = std::make_unique<TargetLink>();
    // Taking the nodes as references is what lets their deletion reach NotifyRefChanged.
    link->ReplaceReference(0, node);
    link->ReplaceReference(1, target);
    l.push_back(std::move(link));
    const TimeValue t = GetCOREInterface()->GetTime();
    // The node keeps its current position as the frame's origin; only its orientation changes.
    node->SetNodeTM(t, LookAtTM(node->GetNodeTM(t).GetTrans(), target->GetNodeTM(t).GetTrans()));
}

INode* GetNodeTarget(INode* node) {
    purge();
    // SetNodeTarget keeps at most one link per node, so the first match is the only one.
    for (auto& k : links())
        if (k->node == node)
            return k->target;
    return nullptr;
}

bool IsTargetNode(INode* node) {
    purge();
    for (auto& k : links())
        if (k->target == node)
            return true;
    return false;
}
