/*
 * A single shared command mode makes fur on the selected geometric object in one step. beginCreate
 * suspends set-key mode, holds the source through source_, creates the fur object and its node as
 * a child of the source, sets the source parameter, opens the rollouts and pushes the mode.
 * endCreate resumes set-key mode, closes the rollouts, clears the mode's state and removes the
 * mode. If the held node is deleted while a creation is under way, source_ asks the creating
 * interface to stop creating.
 */
#include "plugins/fur/CreateFurMode.h"

#include "plugins/fur/FurParamBlocks.h"
#include "plugins/fur/QuonFur.h"
#include "plugins/fur/QuonFurClassDesc.h"
#include "standins/host/IParamBlock2.h"
#include "standins/host/Interface.h"

CreateFurMode& theCreateFurMode() {
    static CreateFurMode mode;
    return mode;
}

BOOL CreateFurMode::canCreate(Interface* ip) {
    if (!ip || ip->GetSelNodeCount() != 1)
        return FALSE;
    INode* node = ip->GetSelNode(0);
    if (!node)
        return FALSE;
    try {
        // Any exception thrown while evaluating the node's world state makes the answer FALSE.
        const ObjectState& os = node->EvalWorldState(ip->GetTime());
        return os.obj && os.obj->SuperClassID() == GEOMOBJECT_CLASS_ID;
    } catch (...) {
        return FALSE;
    }
}

int CreateFurMode::beginCreate(Interface* ip) {
    INode* source = ip && ip->GetSelNodeCount() > 0 ? ip->GetSelNode(0) : nullptr;
    if (!source)
        return 0;
    // Suspended here and resumed either by endCreate or on the failure path below, so each begin
    // is paired with exactly one resume.
    ip->SuspendSetKeyMode();
    source_.ReplaceReference(0, source);
    ip_ = ip;

    auto* made = static_cast<ReferenceMaker*>(GetQuonFurDesc()->Create(FALSE));
    fur_ = static_cast<QuonFur*>(made);
    if (!fur_) {
        // Nothing to create on: undo what was set up and tell the host.
        source_.DeleteAllRefsFromMe();
        ip_ = nullptr;
        ip->ResumeSetKeyMode();
        return 0;
    }

    furNode_ = ip->CreateObjectNode(fur_);
    // The fur node takes the source's object transform at the current time, set as its own
    // transform at time 0.
    furNode_->SetNodeTM(0, source->GetObjectTM(ip->GetTime()));
    source->AttachChild(furNode_, 1);
    ip->SelectNode(furNode_);
    if (IParamBlock2* pb = fur_->GetParamBlock(fur::kParamsBlock))
        pb->SetValue(fur::sourceNode, 0, source);
    fur_->BeginEditParams(ip, BEGIN_EDIT_CREATE, nullptr);
    ip->PushCommandMode(this);
    return 1;
}

int CreateFurMode::endCreate(Interface* ip) {
    // Callers may pass null; the interface saved by beginCreate is used instead.
    if (!ip)
        ip = ip_;
    if (ip)
        ip->ResumeSetKeyMode();
    if (fur_)
        fur_->EndEditParams(ip, END_EDIT_REMOVEUI, nullptr);
    source_.DeleteAllRefsFromMe();
    ip_ = nullptr;
    fur_ = nullptr;
    furNode_ = nullptr;
    if (ip)
        ip->DeleteMode(this);
    return 1;
}

MouseCallBack* CreateFurMode::MouseProc(int* numPoints) {
    if (numPoints)
        *numPoints = 0;
    return &proc_;
}

RefTargetHandle CreateFurSourceRef::GetReference(int i) {
    return i == 0 ? node_ : nullptr;
}

void CreateFurSourceRef::SetReference(int i, RefTargetHandle target) {
    if (i == 0)
        node_ = dynamic_cast<INode*>(target);
}

RefResult CreateFurSourceRef::NotifyRefChanged(const Interval&, RefTargetHandle hTarget, PartID&,
                                               RefMessage message) {
    // Only the deletion of the node this reference holds, while a creation is under way, stops the
    // creation; every message is answered with REF_SUCCEED.
    if (message == REFMSG_TARGET_DELETED && hTarget && hTarget == node_ &&
        mode_.creatingInterface())
        mode_.creatingInterface()->StopCreating();
    return REF_SUCCEED;
}
