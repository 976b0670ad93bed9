#pragma once
// Parameter maps: the rollout that shows one parameter block, as a fake dialog holding a
// control for every parameter that has one (plus the controls of the dialog resource or
// template it was made from). The map records what plug-ins ask of it (enabling of
// parameters, invalidations, user-interface updates) and can be driven like the host drives
// a rollout: WM_INITDIALOG when it opens, WM_COMMAND when a control is used. Check boxes,
// radio buttons and drop-down lists of parameters set their parameter before the user dialog
// procedure sees the command.
//
// A map shows the parameters whose controls belong to its map id. When it opens it fills each
// drop-down list with its entries and chooses the parameter's value, disables the controls
// that start disabled and applies the parameters' enabling rules (ParamDef::EnableCtrls);
// invalidating a parameter shows its value again and applies its rules.
#include <map>
#include <string>
#include <vector>

#include "standins/host/DialogTemplate.h"
#include "standins/host/IParamBlock2.h"

class IParamMap2;
class Interface;
class TexDADMgr;
class MtlDADMgr;

// The material editor's side of a map (nothing the stand-in needs to show).
class IMtlParams {
public:
    virtual ~IMtlParams() = default;
};

class ParamMap2UserDlgProc {
public:
    virtual ~ParamMap2UserDlgProc() = default;
    virtual INT_PTR DlgProc(TimeValue t, IParamMap2* map, HWND hWnd, UINT msg, WPARAM wParam,
                            LPARAM lParam) = 0;
    // Called when the map closes (static procedures do nothing here).
    virtual void DeleteThis() = 0;
    virtual void SetThing(ReferenceTarget*) {}
    virtual void Update(TimeValue) {}
};

class IParamMap2 {
public:
    IParamMap2(MapID id, IParamBlock2* pb, HINSTANCE hInst, const DialogTemplate* dialog,
               const char* title, DWORD flags, ParamMap2UserDlgProc* proc, int category);
    // Leaves the block, closes the dialog and tells the user procedure (DeleteThis).
    ~IParamMap2();
    IParamMap2(const IParamMap2&) = delete;
    IParamMap2& operator=(const IParamMap2&) = delete;

    MapID GetMapID() const { return id_; }
    IParamBlock2* GetParamBlock() const { return pb_; }
    void SetParamBlock(IParamBlock2* pb);
    HWND GetHWnd() const { return hwnd_; }
    ParamMap2UserDlgProc* GetUserDlgProc() const { return proc_; }
    void SetUserDlgProc(ParamMap2UserDlgProc* proc = nullptr) { proc_ = proc; }

    // Enables or disables a parameter's controls.
    void Enable(ParamID id, BOOL onOff, int tabIndex = 0);
    // The enabled state last given to the parameter (enabled until told otherwise).
    BOOL IsEnabled(ParamID id) const;
    // Asks for a parameter's controls (all for -1) to be redrawn from the block.
    void Invalidate(ParamID id = -1, int tabIndex = -1);
    void UpdateUI(TimeValue t);

    // What was asked of the map.
    const std::vector<ParamID>& Invalidations() const { return invalidations_; }
    int UpdateUICount() const { return updates_; }
    int EnableCount() const { return enables_; }
    void ClearRecord();

    const std::string& Title() const { return title_; }
    DWORD Flags() const { return flags_; }
    int Category() const { return category_; }
    HINSTANCE Instance() const { return hInst_; }

    // Driving the rollout: WM_INITDIALOG, then commands from controls.
    INT_PTR Init(TimeValue t);
    INT_PTR Command(TimeValue t, int controlId, int notifyCode = BN_CLICKED);
    INT_PTR Message(TimeValue t, UINT msg, WPARAM wParam, LPARAM lParam);

private:
    bool shows(const ParamDef& d) const;
    void applyEnableCtrls(const ParamDef& d, TimeValue t);
    void fillComboBox(const ParamDef& d);
    void showValue(const ParamDef& d, TimeValue t);
    // Shows the parameter's value (all for -1) and applies its enabling rules.
    void refresh(ParamID id);

    MapID id_;
    IParamBlock2* pb_;
    HINSTANCE hInst_;
    std::string title_;
    DWORD flags_;
    ParamMap2UserDlgProc* proc_;
    int category_;
    HWND hwnd_;
    std::map<ParamID, bool> enabled_;
    std::vector<ParamID> invalidations_;
    int updates_ = 0;
    int enables_ = 0;
};

// Rollouts the plug-ins build themselves. Each opens the map (the user procedure gets
// WM_INITDIALOG at the interface's current time) and lists it with the interface's open
// rollouts; Destroy... closes it.
IParamMap2* CreateCPParamMap2(MapID mapID, IParamBlock2* pb, Interface* ip, HINSTANCE hInst,
                              DLGTEMPLATE* dlgTemplate, const MCHAR* title, DWORD flags,
                              ParamMap2UserDlgProc* dlgProc, HWND hOldRollup, int category);
IParamMap2* CreateCPParamMap2(MapID mapID, IParamBlock2* pb, Interface* ip, HINSTANCE hInst,
                              int dialogResource, const MCHAR* title, DWORD flags,
                              ParamMap2UserDlgProc* dlgProc, HWND hOldRollup, int category);
IParamMap2* CreateMParamMap2(MapID mapID, IParamBlock2* pb, IMtlParams* ip, HINSTANCE hInst,
                             HWND hParent, TexDADMgr* tdad, MtlDADMgr* mdad,
                             DLGTEMPLATE* dlgTemplate, const MCHAR* title, DWORD flags,
                             ParamMap2UserDlgProc* dlgProc, HWND hOldRollup, int category);
void DestroyCPParamMap2(IParamMap2* map);
void DestroyMParamMap2(IParamMap2* map);
