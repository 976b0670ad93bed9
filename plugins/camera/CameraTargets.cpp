// The camera's target node: made when `targeted` is switched on, removed when it is switched
// off, for every scene node that shows the camera.
#include <algorithm>
#include <string>
#include <vector>

#include "plugins/camera/QuonCameraObject.h"
#include "standins/host/Hold.h"
#include "standins/host/INode.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/Interface.h"
#include "standins/host/NodeTarget.h"

namespace {

constexpr RefMessage kTargetChangedMessage = 0x211;
constexpr PartID kTargetParts = 3;

// The first node among a dependent and (for a dependent that is no node) its own dependents.
INode* firstNode(ReferenceMaker* m, int depth = 0) {
    // A node is returned directly; any other reference target is searched depth-first through its
    // dependents, at most nine levels deep.
    if (auto* n = dynamic_cast<INode*>(m))
        return n;
    auto* t = dynamic_cast<ReferenceTarget*>(m);
    if (!t || depth > 8)
        return nullptr;
    for (int i = 0; i < t->NumDependents(); ++i)
        if (INode* n = firstNode(t->GetDependent(i), depth + 1))
            return n;
    return nullptr;
}

} // namespace

std::vector<INode*> QuonCamera::sceneNodes() {
    std::vector<INode*> nodes;
    // Each dependent contributes at most one node, and duplicates are dropped, so a camera reached
    // by several paths is visited once.
    for (int i = 0; i < NumDependents(); ++i) {
        INode* n = firstNode(GetDependent(i));
        if (n && std::find(nodes.begin(), nodes.end(), n) == nodes.end())
            nodes.push_back(n);
    }
    return nodes;
}

INode* makeCameraTarget(Interface* ip, INode* cameraNode, const Matrix3& tm) {
    INode* target = ip->CreateObjectNode(new TargetObject);
    // The target is named after the camera node with .Target appended, and placed at time 0.
    target->SetName((std::string(cameraNode->GetName()) + ".Target").c_str());
    target->SetNodeTM(0, tm);
    SetNodeTarget(cameraNode, target);
    return target;
}

void QuonCamera::updateTargets() {
    if (!pblock_)
        return;
    Interface* ip = GetCOREInterface();
    const TimeValue now = ip->GetTime();
    const bool targeted = pblock_->GetInt(QUtils::kCameraTargeted, now) != 0;
    // Node creation and deletion below run with theHold suspended.
    theHold.Suspend();
    for (INode* node : sceneNodes()) {
        INode* target = GetNodeTarget(node);
        if (targeted && !target) {
            // The new target sits dist along the camera's local -Z, its viewing direction.
            Matrix3 tm = node->GetNodeTM(now);
            const float dist = pblock_->GetFloat(QUtils::kCameraTargetDistance, now);
            tm.SetTrans(tm.PointTransform(Point3(0.0f, 0.0f, -dist)));
            makeCameraTarget(ip, node, tm);
        } else if (!targeted && target) {
            const Matrix3 tm = node->GetNodeTM(now);
            // The camera-to-target distance goes into target_distance at time 0, which is where
            // evalCameraSample reads the focus from, so the focus is unchanged once the target is
            // gone.
            const float dist = Length(tm.GetTrans() - target->GetNodeTM(now).GetTrans());
            ip->DeleteNode(target, FALSE);
            SetNodeTarget(node, nullptr);
            // Puts back at time 0 the camera transform that was read before the target was
            // deleted.
            node->SetNodeTM(0, tm);
            pblock_->SetValue(QUtils::kCameraTargetDistance, 0, dist);
        }
    }
    theHold.Resume();
    // Dependents hear a general change and then the target-changed message; the views are redrawn
    // afterwards.
    NotifyDependents(FOREVER, kTargetParts, REFMSG_CHANGE);
    NotifyDependents(FOREVER, kTargetParts, kTargetChangedMessage);
    ip->RedrawViews(now);
}
