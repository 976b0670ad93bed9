#pragma once
// The host interface: one per process (GetCOREInterface), shared by the host and every
// plug-in module. It holds the scene (a root node and its descendants), the current time,
// the node selection, the command-mode stack, the creation in progress, the animate and
// set-key modes, and counts view redraws, so tests can see what plug-ins asked of the host.
#include <string>
#include <vector>

#include "standins/host/CommandMode.h"
#include "standins/host/INode.h"

class ClassDesc;
class IParamMap2;
class ViewExp;

// Redraw flags.
constexpr DWORD REDRAW_NORMAL = 0;
constexpr DWORD REDRAW_INTERACTIVE = 1;

class Interface {
public:
    Interface();
    ~Interface();
    Interface(const Interface&) = delete;
    Interface& operator=(const Interface&) = delete;

    // Deletes every node, forgets selection, command modes, creation, rollouts and views;
    // time 0, animate off (for a clean start in tests).
    void ResetScene();

    // Time.
    TimeValue GetTime() const { return time_; }
    void SetTime(TimeValue t, BOOL redraw = TRUE);

    // The scene.
    INode* GetRootNode() { return root_; }
    // A new node under the root showing obj, named after the object's default node name
    // followed by a two-digit number.
    INode* CreateObjectNode(Object* obj);
    // Tells the node's dependents that it is deleted, moves its children to its parent
    // (keeping their transforms), drops its references and deletes it.
    void DeleteNode(INode* node, BOOL redraw = TRUE);
    INode* GetINodeByName(const char* name);

    // Selection, in selection order.
    int GetSelNodeCount() const { return int(selection_.size()); }
    INode* GetSelNode(int i) const;
    void SelectNode(INode* node, int clearSel = 1);
    void DeSelectNode(INode* node);
    void ClearNodeSelection(BOOL redraw = TRUE);

    // Command modes: the top of the stack is the current mode. Entering and leaving call the
    // mode's EnterMode and ExitMode.
    void PushCommandMode(CommandMode* m);
    void PopCommandMode();
    void SetCommandMode(CommandMode* m);
    // Removes every occurrence of m from the stack.
    void DeleteMode(CommandMode* m);
    CommandMode* GetCommandMode() const;
    int GetCommandStackSize() const { return int(modes_.size()); }

    // Creation from the command panel: asks the descriptor whether it may create, then runs
    // its BeginCreate; StopCreating runs the EndCreate of the creation in progress.
    BOOL CanCreate(ClassDesc* cd);
    BOOL StartCreating(ClassDesc* cd);
    void StopCreating();
    ClassDesc* CreatingClass() const { return creating_; }

    // Set-key mode suspension (counted).
    void SuspendSetKeyMode() { ++setKeySuspended_; }
    void ResumeSetKeyMode() {
        if (setKeySuspended_ > 0)
            --setKeySuspended_;
    }
    int SetKeyModeSuspended() const { return setKeySuspended_; }

    // Animate mode: while on, setting animatable values makes keys.
    void SetAnimateMode(BOOL on) { animate_ = on != 0; }
    BOOL IsAnimating() const { return animate_; }

    // Views.
    void RedrawViews(TimeValue t, DWORD flags = REDRAW_NORMAL);
    int RedrawCount() const { return redraws_; }
    TimeValue LastRedrawTime() const { return lastRedraw_; }
    // The active viewport; every call hands out the same view until ResetScene.
    ViewExp* GetActiveViewport();
    void ReleaseViewport(ViewExp*) {}

    // Open rollouts (parameter maps), in opening order. ResetScene closes them.
    void AddRollout(IParamMap2* m);
    void RemoveRollout(IParamMap2* m);
    int NumRollouts() const { return int(rollouts_.size()); }
    IParamMap2* GetRollout(int i) const;

    // The main window, owner of the host's message boxes.
    HWND GetMainWindow() const { return mainWindow_; }

private:
    void deleteSubtree(INode* n);

    TimeValue time_ = 0;
    INode* root_ = nullptr;
    std::vector<INode*> selection_;
    std::vector<CommandMode*> modes_;
    ClassDesc* creating_ = nullptr;
    int setKeySuspended_ = 0;
    bool animate_ = false;
    int redraws_ = 0;
    TimeValue lastRedraw_ = 0;
    ViewExp* view_ = nullptr;
    std::vector<IParamMap2*> rollouts_;
    HWND mainWindow_ = nullptr;
    int nodeCounter_ = 0;
};

Interface* GetCOREInterface();

// Animate mode of the host interface.
BOOL Animating();
void AnimateOn();
void AnimateOff();
