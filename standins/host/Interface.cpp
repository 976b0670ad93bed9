/*
 * Implements the process-wide host interface. It owns a root node and its scene tree, a selection
 * list that mirrors each node's selected flag, a stack of command modes, the creation in progress,
 * the open rollouts and a viewport made on demand. ResetScene tears these down in a set order:
 * creation and modes end first, rollouts close before nodes go, and nodes are deleted children
 * first. Redraws are only counted, with the last time asked for.
 */
#include "standins/host/Interface.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "standins/host/ClassDesc.h"
#include "standins/host/IParamMap2.h"
#include "standins/host/ViewExp.h"

namespace {
// A distinct, never dereferenced handle for the host's main window.
struct HWND__* mainWindowHandle() {
    // The address of a function-local static is fixed and distinct for the whole process, so it
    // can serve as the handle without any window existing.
    static char tag;
    return reinterpret_cast<struct HWND__*>(&tag);
}
} // namespace

Interface::Interface() : mainWindow_(mainWindowHandle()) {
    // The root is made here and deleted only by the destructor; ResetScene keeps it and clears its
    // children.
    root_ = new INode;
    root_->isRoot_ = true;
    root_->SetName("Scene Root");
}

Interface::~Interface() {
    // Runs first so every descendant is deleted before the root it hangs from.
    ResetScene();
    delete root_;
}

void Interface::ResetScene() {
    StopCreating();
    while (!modes_.empty())
        PopCommandMode();
    selection_.clear();
    // The loop relies on DestroyCPParamMap2 taking the last map off rollouts_, or it would not
    // end.
    while (!rollouts_.empty())
        DestroyCPParamMap2(rollouts_.back());
    // Taking the last child each time keeps the index valid while the child list shrinks.
    while (root_->NumberOfChildren() > 0)
        deleteSubtree(root_->GetChildNode(root_->NumberOfChildren() - 1));
    // The next GetActiveViewport then makes a fresh view.
    delete view_;
    view_ = nullptr;
    time_ = 0;
    animate_ = false;
    setKeySuspended_ = 0;
    redraws_ = 0;
    lastRedraw_ = 0;
    // Numbering restarts, so the first node created after a reset is numbered 01 again.
    nodeCounter_ = 0;
}

// Depth first, last child first, so DeleteNode always meets a node with no children left to move,
// and no redraw is counted.
void Interface::deleteSubtree(INode* n) {
    while (n->NumberOfChildren() > 0)
        deleteSubtree(n->GetChildNode(n->NumberOfChildren() - 1));
    DeleteNode(n, FALSE);
}

void Interface::SetTime(TimeValue t, BOOL redraw) {
    time_ = t;
    if (redraw)
        RedrawViews(t);
}

INode* Interface::CreateObjectNode(Object* obj) {
    auto* n = new INode;
    TSTR base;
    // A null object gives no base name, so the node is named by its number alone, such as "03".
    if (obj)
        obj->InitNodeName(base);
    char num[16];
    // %02d pads to at least two digits: the 7th node gets base + "07", the 123rd base + "123". The
    // counter only grows until ResetScene, so numbers of deleted nodes are not reused.
    std::snprintf(num, sizeof num, "%02d", ++nodeCounter_);
    n->SetName((base + num).c_str());
    root_->AttachChild(n, 0);
    if (obj)
        n->SetObjectRef(obj);
    return n;
}

void Interface::DeleteNode(INode* node, BOOL redraw) {
    // Null and the root are ignored; the root lives as long as the interface.
    if (!node || node == root_)
        return;
    // Dependents hear of the deletion while the node still has its parent, children and
    // references.
    node->NotifyTargetDeleted();
    DeSelectNode(node);
    // A node without a parent node hands its children to the root.
    INode* parent = node->GetParentNode() ? node->GetParentNode() : root_;
    // Relies on AttachChild taking the child off this node, so index 0 names the next child each
    // time.
    while (node->NumberOfChildren() > 0)
        parent->AttachChild(node->GetChildNode(0), 1);
    node->DeleteAllRefsFromMe();
    delete node;
    if (redraw)
        RedrawViews(time_);
}

INode* Interface::GetINodeByName(const char* name) {
    // Depth-first walk with an explicit stack; the root never matches and a null name finds
    // nothing. With duplicate names, whichever match the walk reaches first is returned.
    std::vector<INode*> todo{root_};
    while (!todo.empty()) {
        INode* n = todo.back();
        todo.pop_back();
        if (n != root_ && name && std::strcmp(n->GetName(), name) == 0)
            return n;
        for (int i = 0; i < n->NumberOfChildren(); ++i)
            todo.push_back(n->GetChildNode(i));
    }
    return nullptr;
}

INode* Interface::GetSelNode(int i) const {
    // Any index out of range, negative ones included, gives null.
    return i >= 0 && size_t(i) < selection_.size() ? selection_[size_t(i)] : nullptr;
}

void Interface::SelectNode(INode* node, int clearSel) {
    // The selection is cleared even when the node given is then ignored below.
    if (clearSel)
        ClearNodeSelection(FALSE);
    // The node's selected flag keeps it from being listed twice; the root is never selectable.
    if (!node || node == root_ || node->selected_)
        return;
    node->selected_ = true;
    selection_.push_back(node);
}

void Interface::DeSelectNode(INode* node) {
    // Unselected nodes are ignored, so DeleteNode can call this for any node.
    auto it = std::find(selection_.begin(), selection_.end(), node);
    if (it == selection_.end())
        return;
    (*it)->selected_ = false;
    selection_.erase(it);
}

void Interface::ClearNodeSelection(BOOL redraw) {
    for (INode* n : selection_)
        n->selected_ = false;
    selection_.clear();
    if (redraw)
        RedrawViews(time_);
}

void Interface::PushCommandMode(CommandMode* m) {
    if (!m)
        return;
    modes_.push_back(m);
    // EnterMode runs after the push, so the mode is already current when it enters.
    m->EnterMode();
}

void Interface::PopCommandMode() {
    if (modes_.empty())
        return;
    CommandMode* m = modes_.back();
    // The mode leaves the stack before ExitMode runs, so GetCommandMode then names the one below.
    modes_.pop_back();
    m->ExitMode();
}

void Interface::SetCommandMode(CommandMode* m) {
    // On an empty stack this just pushes; a null m just pops.
    PopCommandMode();
    PushCommandMode(m);
}

void Interface::DeleteMode(CommandMode* m) {
    // Walks from the top down so erasing leaves the lower indices valid; ExitMode runs once per
    // occurrence, twice for a mode pushed twice.
    for (size_t i = modes_.size(); i-- > 0;) {
        if (modes_[i] == m) {
            modes_.erase(modes_.begin() + std::ptrdiff_t(i));
            m->ExitMode();
        }
    }
}

CommandMode* Interface::GetCommandMode() const {
    return modes_.empty() ? nullptr : modes_.back();
}

BOOL Interface::CanCreate(ClassDesc* cd) {
    return cd && cd->OkToCreate(this);
}

BOOL Interface::StartCreating(ClassDesc* cd) {
    if (!CanCreate(cd))
        return FALSE;
    // Only after CanCreate succeeds, so a refused descriptor leaves the current creation running.
    StopCreating();
    // Set before BeginCreate so the descriptor is already the creating class while it begins; on
    // failure it is cleared without EndCreate.
    creating_ = cd;
    if (!cd->BeginCreate(this)) {
        creating_ = nullptr;
        return FALSE;
    }
    return TRUE;
}

void Interface::StopCreating() {
    ClassDesc* cd = creating_;
    if (!cd)
        return;
    // Cleared before EndCreate, so an EndCreate that calls StopCreating again returns at once.
    creating_ = nullptr;
    cd->EndCreate(this);
}

void Interface::RedrawViews(TimeValue t, DWORD) {
    // Flags are ignored; only the count and time are kept.
    ++redraws_;
    lastRedraw_ = t;
}

void Interface::AddRollout(IParamMap2* m) {
    // Null and already listed maps are ignored, so each map appears once.
    if (m && std::find(rollouts_.begin(), rollouts_.end(), m) == rollouts_.end())
        rollouts_.push_back(m);
}

void Interface::RemoveRollout(IParamMap2* m) {
    rollouts_.erase(std::remove(rollouts_.begin(), rollouts_.end(), m), rollouts_.end());
}

IParamMap2* Interface::GetRollout(int i) const {
    return i >= 0 && size_t(i) < rollouts_.size() ? rollouts_[size_t(i)] : nullptr;
}

ViewExp* Interface::GetActiveViewport() {
    // Made on first use and kept until ResetScene deletes it.
    if (!view_)
        view_ = new ViewExp;
    return view_;
}

Interface* GetCOREInterface() {
    static Interface* ip = new Interface; // lives for the process; plug-ins may use it at exit
    return ip;
}

BOOL Animating() {
    return GetCOREInterface()->IsAnimating();
}
void AnimateOn() {
    GetCOREInterface()->SetAnimateMode(TRUE);
}
void AnimateOff() {
    GetCOREInterface()->SetAnimateMode(FALSE);
}
