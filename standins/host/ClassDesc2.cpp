/*
 * Keeps one process-wide list of (class descriptor, block descriptor) pairs behind a single mutex,
 * in registration order. Each query first copies out the pairs of one class descriptor with
 * descsOf and then walks that copy, so the lock is never held while blocks are created or maps are
 * opened. No maps are stored here: GetParamMap finds a block descriptor's map by scanning the core
 * interface's open rollouts, and BeginEditParams, EndEditParams, InvalidateUI and SetUserDlgProc
 * all go through it. The destructor clears the back-pointer cd in each of its block descriptors
 * before dropping their pairs.
 */
#include "standins/host/ClassDesc2.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

#include "standins/host/Interface.h"
#include "standins/host/Resources.h"

namespace {
// Descriptors register during static initialisation, in any order relative to their class
// descriptor, so the list lives here rather than in the class descriptor.
std::mutex& registryMutex() {
    // Function-local statics are built on first use, so a registration made during static
    // initialisation from another translation unit finds the mutex and the list ready.
    static std::mutex m;
    return m;
}
std::vector<std::pair<ClassDesc2*, ParamBlockDesc2*>>& registry() {
    static std::vector<std::pair<ClassDesc2*, ParamBlockDesc2*>> r;
    return r;
}

// Returns a copy in registration order, and the lock is released on return, so callers walk a
// snapshot without holding the non-recursive mutex.
std::vector<ParamBlockDesc2*> descsOf(ClassDesc2* cd) {
    std::lock_guard<std::mutex> lock(registryMutex());
    std::vector<ParamBlockDesc2*> out;
    for (auto& e : registry())
        if (e.first == cd)
            out.push_back(e.second);
    return out;
}

// The block the object reports for the descriptor's ID is taken only if it was built from this
// very descriptor; otherwise the reference slot d->ref is tried, and the dynamic_cast turns a
// reference that is not a block into null.
IParamBlock2* blockOf(ReferenceMaker* obj, ParamBlockDesc2* d) {
    if (!obj)
        return nullptr;
    if (IParamBlock2* pb = obj->GetParamBlockByID(d->ID))
        if (pb->GetDesc() == d)
            return pb;
    return dynamic_cast<IParamBlock2*>(obj->GetReference(d->ref));
}
} // namespace

// Clearing cd first means no block descriptor keeps pointing at this class descriptor once it is
// gone.
ClassDesc2::~ClassDesc2() {
    std::lock_guard<std::mutex> lock(registryMutex());
    auto& r = registry();
    for (auto& e : r)
        if (e.first == this)
            e.second->cd = nullptr;
    r.erase(std::remove_if(r.begin(), r.end(), [this](auto& e) { return e.first == this; }),
            r.end());
}

int ClassDesc2::NumParamBlockDescs() {
    return int(descsOf(this).size());
}

// A negative or too-large index gives null; with two descriptors registered, i = 2 answers null.
ParamBlockDesc2* ClassDesc2::GetParamBlockDesc(int i) {
    auto d = descsOf(this);
    return i >= 0 && size_t(i) < d.size() ? d[size_t(i)] : nullptr;
}

ParamBlockDesc2* ClassDesc2::GetParamBlockDescByID(BlockID id) {
    for (ParamBlockDesc2* d : descsOf(this))
        if (d->ID == id)
            return d;
    return nullptr;
}

// A null name matches no descriptor.
ParamBlockDesc2* ClassDesc2::GetParamBlockDescByName(const char* name) {
    for (ParamBlockDesc2* d : descsOf(this))
        if (name && d->int_name == name)
            return d;
    return nullptr;
}

// A pair already in the list is ignored, so a descriptor registered twice still counts once in
// NumParamBlockDescs.
void ClassDesc2::AddParamBlockDesc(ParamBlockDesc2* pbd) {
    std::lock_guard<std::mutex> lock(registryMutex());
    for (auto& e : registry())
        if (e.first == this && e.second == pbd)
            return;
    registry().emplace_back(this, pbd);
}

// Removing a pair that was never added changes nothing.
void ClassDesc2::RemoveParamBlockDesc(ParamBlockDesc2* pbd) {
    std::lock_guard<std::mutex> lock(registryMutex());
    auto& r = registry();
    r.erase(std::remove_if(r.begin(), r.end(),
                           [&](auto& e) { return e.first == this && e.second == pbd; }),
            r.end());
}

// Each new block goes into the owner's reference slot d->ref through ReplaceReference; descriptors
// without P_AUTO_CONSTRUCT are skipped.
void ClassDesc2::MakeAutoParamBlocks(ReferenceMaker* owner) {
    if (!owner)
        return;
    for (ParamBlockDesc2* d : descsOf(this))
        if (d->flags & P_AUTO_CONSTRUCT)
            owner->ReplaceReference(d->ref, CreateParameterBlock2(d, owner));
}

// A descriptor is skipped when it lacks P_AUTO_UI, already has an open map (so a second call opens
// no duplicate), or has no block on obj. The title is the literal title_text when set, else the
// module's string resource; snprintf cuts it at 255 characters.
void ClassDesc2::BeginEditParams(IObjParam* ip, ReferenceMaker* obj, ULONG, Animatable*) {
    for (ParamBlockDesc2* d : descsOf(this)) {
        if (!(d->flags & P_AUTO_UI) || GetParamMap(d))
            continue;
        IParamBlock2* pb = blockOf(obj, d);
        if (!pb)
            continue;
        char title[256] = "";
        if (d->rollout.title_text)
            snprintf(title, sizeof title, "%s", d->rollout.title_text);
        else
            LoadString(HInstance(), UINT(d->rollout.title), title, int(sizeof title));
        CreateCPParamMap2(0, pb, ip, HInstance(), d->rollout.dialog, title,
                          DWORD(d->rollout.rollup_flags), d->rollout.dlg_proc, nullptr, 0);
    }
}

// GetParamMap answers only the first match, hence the loop. It ends only when each
// DestroyCPParamMap2 takes its map out of the interface's rollouts.
void ClassDesc2::EndEditParams(IObjParam*, ReferenceMaker*, ULONG, Animatable*) {
    for (ParamBlockDesc2* d : descsOf(this))
        while (IParamMap2* m = GetParamMap(d))
            DestroyCPParamMap2(m);
}

// A rollout matches when it has the same MapID and a block built from pbd; rollouts without a
// block are passed over.
IParamMap2* ClassDesc2::GetParamMap(ParamBlockDesc2* pbd, MapID id) {
    Interface* ip = GetCOREInterface();
    for (int i = 0; i < ip->NumRollouts(); ++i) {
        IParamMap2* m = ip->GetRollout(i);
        if (m->GetMapID() == id && m->GetParamBlock() && m->GetParamBlock()->GetDesc() == pbd)
            return m;
    }
    return nullptr;
}

// Descriptors with no open map are skipped silently by the overload.
void ClassDesc2::InvalidateUI() {
    for (ParamBlockDesc2* d : descsOf(this))
        InvalidateUI(d, -1);
}

void ClassDesc2::InvalidateUI(ParamBlockDesc2* pbd, ParamID id) {
    if (IParamMap2* m = GetParamMap(pbd))
        m->Invalidate(id);
}

// Storing the procedure in the descriptor makes later BeginEditParams calls use it; a map already
// open is switched to it too.
void ClassDesc2::SetUserDlgProc(ParamBlockDesc2* pbd, ParamMap2UserDlgProc* proc) {
    if (!pbd)
        return;
    pbd->rollout.dlg_proc = proc;
    if (IParamMap2* m = GetParamMap(pbd))
        m->SetUserDlgProc(proc);
}

// Descriptors whose block is not found on owner, or all of them for a null owner, are skipped.
void ClassDesc2::Reset(ReferenceMaker* owner, BOOL updateUI, BOOL callSetHandlers) {
    for (ParamBlockDesc2* d : descsOf(this))
        if (IParamBlock2* pb = blockOf(owner, d))
            pb->ResetAll(updateUI, callSetHandlers);
}
