#pragma once
// References and dependents.
//
// A ReferenceMaker holds numbered references to ReferenceTargets; every target knows its
// dependents and tells them of changes (NotifyDependents, message REFMSG_CHANGE = 80) and of its
// deletion (REFMSG_TARGET_DELETED = 32, after which the dependent's slot is cleared). Change
// messages propagate to the dependents' dependents unless a dependent answers REF_STOP.
//
// Lifetime: ReplaceReference drops the old target, and a target that nobody refers to any
// more is deleted (DeleteThis) unless it opts out (nodes belong to the scene, not to their
// dependents). Destroying a maker drops its references; destroying a target clears the slots
// of its dependents.
//
// The plug-in stores its own pointers in SetReference, as on the host; the maker also keeps
// its own record of what it holds, so the dependents bookkeeping never depends on the
// plug-in's answers.
#include <map>
#include <vector>

#include "standins/host/Animatable.h"
#include "standins/host/Interval.h"

class ReferenceTarget;
class ISave;
class ILoad;
enum IOResult : int;

typedef ReferenceTarget* RefTargetHandle;
typedef ULONG PartID;
typedef unsigned int RefMessage;

enum RefResult : int {
    REF_FAIL = 0,
    REF_SUCCEED = 1,
    REF_DONTCARE = 2,
    REF_STOP = 3,
    REF_INVALID = 4,
};

// Messages.
constexpr RefMessage REFMSG_TARGET_DELETED = 32;
constexpr RefMessage REFMSG_CHANGE = 80;
constexpr RefMessage REFMSG_USER = 0x00010000;

// Parts of an object a change concerns.
constexpr PartID PART_GEOM = 1 << 0;
constexpr PartID PART_TOPO = 1 << 1;
constexpr PartID PART_TEXMAP = 1 << 2;
constexpr PartID PART_MTL = 1 << 3;
constexpr PartID PART_SELECT = 1 << 4;
constexpr PartID PART_DISPLAY = 1 << 5;
constexpr PartID PART_TM = 1 << 8;
constexpr PartID PART_ALL = 0xFFFFFFFF;

// Super class passed to NotifyDependents to reach every dependent.
constexpr SClass_ID NOTIFY_ALL = 0xFFFFFFF0;

class ReferenceMaker : public Animatable {
public:
    ~ReferenceMaker() override;

    virtual int NumRefs() { return 0; }
    virtual RefTargetHandle GetReference(int) { return nullptr; }
    // Stores the plug-in's pointer of reference i; called by ReplaceReference.
    virtual void SetReference(int, RefTargetHandle) {}

    // Makes reference `which` point at newTarget (or nothing). The old target loses this
    // dependent and, with delOld, is deleted when nothing else refers to it.
    RefResult ReplaceReference(int which, RefTargetHandle newTarget, BOOL delOld = TRUE);
    RefResult DeleteReference(int which) { return ReplaceReference(which, nullptr); }
    RefResult DeleteAllRefsFromMe();

    // What the maker's bookkeeping says reference i holds.
    RefTargetHandle HeldReference(int i) const;

    // A target this maker refers to changed or is being deleted.
    virtual RefResult NotifyRefChanged(const Interval& changeInt, RefTargetHandle hTarget,
                                       PartID& partID, RefMessage message) = 0;

    // The maker's own chunks in a scene file.
    virtual IOResult Save(ISave* isave);
    virtual IOResult Load(ILoad* iload);

private:
    friend class ReferenceTarget;
    std::vector<ReferenceTarget*> held_;
};

class RemapDir;

class ReferenceTarget : public ReferenceMaker {
public:
    ~ReferenceTarget() override;

    // Tells every dependent (of super class sclass, or all) of a message; change messages
    // then travel on to the dependents' own dependents when propagate is set and the
    // dependent did not answer REF_STOP.
    RefResult NotifyDependents(const Interval& changeInt, PartID partID, RefMessage message,
                               SClass_ID sclass = NOTIFY_ALL, BOOL propagate = TRUE,
                               RefTargetHandle hTarget = nullptr);

    // A copy made through a remap directory (none by default: the class cannot be cloned).
    virtual ReferenceTarget* Clone(RemapDir& remap);
    // The host's part of cloning: records from -> to in the directory.
    virtual void BaseClone(ReferenceTarget* from, ReferenceTarget* to, RemapDir& remap);

    int NumDependents() const { return int(dependents_.size()); }
    ReferenceMaker* GetDependent(int i) const;
    bool HasDependent(const ReferenceMaker* m) const;

    // Whether the target is deleted once nothing refers to it.
    virtual BOOL AutoDeletes() { return TRUE; }
    // Deletes the target when nothing refers to it and it auto-deletes.
    void MaybeAutoDelete();

protected:
    // Sends REFMSG_TARGET_DELETED to the dependents while the object is still whole; the
    // destructor sends it otherwise. Sent once.
    void NotifyTargetDeleted();

private:
    friend class ReferenceMaker;
    void AddDependent(ReferenceMaker* m) { dependents_.push_back(m); }
    void RemoveDependent(ReferenceMaker* m);

    std::vector<ReferenceMaker*> dependents_;
    int notifying_ = 0;
    bool deletePending_ = false;
    bool deletedSent_ = false;
};

// Maps original targets to their clones, so a target shared by several references is cloned
// once.
class RemapDir {
public:
    virtual ~RemapDir() = default;
    // The clone of t through this directory (made on first request); none for none.
    virtual RefTargetHandle CloneRef(RefTargetHandle t);
    virtual RefTargetHandle FindMapping(RefTargetHandle from);
    virtual void AddEntry(RefTargetHandle from, RefTargetHandle to);

private:
    std::map<RefTargetHandle, RefTargetHandle> map_;
};

// A clone of t made through a fresh remap directory.
RefTargetHandle CloneRefHierarchy(RefTargetHandle t);
