/*
 * Maintains the reference graph from both sides: each maker's held_ slots and each target's
 * dependents_ list, which ReplaceReference updates together around the plug-in's SetReference.
 * NotifyDependents delivers a message to a deduplicated snapshot of dependents and recurses into
 * dependents that are themselves targets, bounded by a per-thread depth counter. An auto-delete
 * requested while a target is notifying is deferred until its outermost notification ends.
 * RemapDir memoizes clones so each original is cloned once per directory.
 */
#include "standins/host/Reference.h"

#include <algorithm>

#include "standins/host/SaveLoad.h"

namespace {
// Deepest propagation of one notification; reference graphs are acyclic, so this only stops
// a faulty graph from exhausting the stack.
constexpr int kMaxNotifyDepth = 256;
// Shared by all targets on a thread, so it bounds the nesting of a whole notification chain rather
// than one target's.
thread_local int notifyDepth = 0;
} // namespace

// ---- ReferenceMaker ----

ReferenceMaker::~ReferenceMaker() {
    // No virtual calls on this object any more: drop what the bookkeeping says we hold.
    std::vector<ReferenceTarget*> held;
    // held_ is emptied before any target is touched, so nothing reached through RemoveDependent or
    // MaybeAutoDelete finds slots of this half-destroyed maker.
    held.swap(held_);
    for (ReferenceTarget* t : held) {
        if (t) {
            t->RemoveDependent(this);
            t->MaybeAutoDelete();
        }
    }
}

RefResult ReferenceMaker::ReplaceReference(int which, RefTargetHandle newTarget, BOOL delOld) {
    if (which < 0)
        return REF_FAIL;
    // Slots grow on demand: ReplaceReference(3, t) on an empty maker leaves four slots, with 0 to
    // 2 null.
    if (size_t(which) >= held_.size())
        held_.resize(size_t(which) + 1, nullptr);
    ReferenceTarget* old = held_[which];
    // Re-setting the same target leaves the bookkeeping alone, so the maker is never listed twice
    // as a dependent; the plug-in is still told.
    if (old == newTarget) {
        SetReference(which, newTarget);
        return REF_SUCCEED;
    }
    // The plug-in's pointer is updated before the old target can be auto-deleted, so the plug-in
    // never holds a deleted target.
    held_[which] = newTarget;
    if (newTarget)
        newTarget->AddDependent(this);
    SetReference(which, newTarget);
    if (old) {
        old->RemoveDependent(this);
        // Without delOld an old target nobody refers to stays alive, and the caller is responsible
        // for it.
        if (delOld)
            old->MaybeAutoDelete();
    }
    return REF_SUCCEED;
}

RefResult ReferenceMaker::DeleteAllRefsFromMe() {
    // Clearing a slot never grows held_, so the loop bound stays fixed.
    for (size_t i = 0; i < held_.size(); ++i)
        if (held_[i])
            ReplaceReference(int(i), nullptr);
    return REF_SUCCEED;
}

RefTargetHandle ReferenceMaker::HeldReference(int i) const {
    return i >= 0 && size_t(i) < held_.size() ? held_[i] : nullptr;
}

IOResult ReferenceMaker::Save(ISave*) {
    return IO_OK;
}
IOResult ReferenceMaker::Load(ILoad*) {
    return IO_OK;
}

// ---- ReferenceTarget ----

ReferenceTarget::~ReferenceTarget() {
    // Sends the deletion message while dependents are still listed; deletedSent_ keeps it to a
    // single send if NotifyTargetDeleted ran earlier.
    NotifyTargetDeleted();
    std::vector<ReferenceMaker*> deps;
    deps.swap(dependents_);
    for (ReferenceMaker* d : deps) {
        // A dependent holding this target in two slots gets SetReference with null once for each
        // slot.
        for (size_t i = 0; i < d->held_.size(); ++i) {
            if (d->held_[i] == this) {
                d->held_[i] = nullptr;
                d->SetReference(int(i), nullptr);
            }
        }
    }
}

void ReferenceTarget::NotifyTargetDeleted() {
    if (deletedSent_)
        return;
    deletedSent_ = true;
    NotifyDependents(FOREVER, PART_ALL, REFMSG_TARGET_DELETED, NOTIFY_ALL, FALSE);
}

RefResult ReferenceTarget::NotifyDependents(const Interval& changeInt, PartID partID,
                                            RefMessage message, SClass_ID sclass, BOOL propagate,
                                            RefTargetHandle hTarget) {
    // Past 256 nested levels the call gives REF_FAIL and no dependent is told.
    if (notifyDepth >= kMaxNotifyDepth)
        return REF_FAIL;
    ++notifyDepth;
    ++notifying_;
    // Snapshot without duplicates: a dependent holding this target in several slots hears each
    // message once, and changes to dependents_ during delivery do not disturb the loop.
    std::vector<ReferenceMaker*> deps;
    for (ReferenceMaker* d : dependents_)
        if (std::find(deps.begin(), deps.end(), d) == deps.end())
            deps.push_back(d);
    for (ReferenceMaker* d : deps) {
        // A dependent may drop its reference (or be destroyed) while others are told.
        if (!HasDependent(d))
            continue;
        if (sclass != NOTIFY_ALL && d->SuperClassID() != sclass)
            continue;
        // Copied for each dependent because NotifyRefChanged may rewrite it, and the rewritten
        // part travels on only to that dependent's own dependents.
        PartID part = partID;
        RefResult r = d->NotifyRefChanged(changeInt, hTarget ? hTarget : this, part, message);
        if (r == REF_STOP || !propagate || message == REFMSG_TARGET_DELETED || !HasDependent(d))
            continue;
        if (auto* t = dynamic_cast<ReferenceTarget*>(d))
            t->NotifyDependents(changeInt, part, message, sclass, propagate, nullptr);
    }
    --notifyDepth;
    // Only the outermost notification of this target performs the deferred delete, and only if
    // nobody took a reference meanwhile.
    if (--notifying_ == 0 && deletePending_) {
        deletePending_ = false;
        if (dependents_.empty())
            DeleteThis();
    }
    return REF_SUCCEED;
}

ReferenceTarget* ReferenceTarget::Clone(RemapDir&) {
    return nullptr;
}

void ReferenceTarget::BaseClone(ReferenceTarget* from, ReferenceTarget* to, RemapDir& remap) {
    if (from && to)
        remap.AddEntry(from, to);
}

ReferenceMaker* ReferenceTarget::GetDependent(int i) const {
    return i >= 0 && size_t(i) < dependents_.size() ? dependents_[i] : nullptr;
}

bool ReferenceTarget::HasDependent(const ReferenceMaker* m) const {
    return std::find(dependents_.begin(), dependents_.end(), m) != dependents_.end();
}

void ReferenceTarget::RemoveDependent(ReferenceMaker* m) {
    auto it = std::find(dependents_.begin(), dependents_.end(), m);
    if (it != dependents_.end())
        dependents_.erase(it);
}

void ReferenceTarget::MaybeAutoDelete() {
    // A target already announcing its deletion is never deleted a second time here.
    if (!dependents_.empty() || deletedSent_ || !AutoDeletes())
        return;
    if (notifying_ > 0) {
        deletePending_ = true;
        return;
    }
    DeleteThis();
}

// ---- RemapDir ----

RefTargetHandle RemapDir::CloneRef(RefTargetHandle t) {
    if (!t)
        return nullptr;
    // Serves a shared target's clone from the map; a Clone that answered none is not recorded, so
    // it is attempted again on the next request.
    if (RefTargetHandle done = FindMapping(t))
        return done;
    RefTargetHandle c = t->Clone(*this);
    if (c)
        map_[t] = c;
    return c;
}

RefTargetHandle RemapDir::FindMapping(RefTargetHandle from) {
    auto it = map_.find(from);
    return it == map_.end() ? nullptr : it->second;
}

void RemapDir::AddEntry(RefTargetHandle from, RefTargetHandle to) {
    map_[from] = to;
}

// Each call uses a fresh directory, so two calls on one target give independent clones.
RefTargetHandle CloneRefHierarchy(RefTargetHandle t) {
    RemapDir remap;
    return remap.CloneRef(t);
}
