/*
 * Builds a rollout over a dialog made by CreateFakeDialog, adds controls from the parameter
 * block's descriptor, and ties the map to the block by registering it under its map id. Clicks on
 * checkbox and radio controls are applied to the block first; then each message goes to the
 * optional user dialog procedure, which the map owns and releases. Enable, Invalidate and UpdateUI
 * also keep counts and a list that ClearRecord resets.
 */
#include "platform/host/IParamMap2.h"

#include "platform/host/FakeWindow.h"
#include "platform/host/Interface.h"
#include "platform/host/Resources.h"

namespace {
// Control types without a case get a static control.
DialogControlKind kindFor(ControlType2 t) {
    switch (t) {
    case TYPE_SPINNER:
        return DialogControlKind::Spinner;
    case TYPE_RADIO:
        return DialogControlKind::Radio;
    case TYPE_SINGLECHEKBOX:
    case TYPE_CHECKBUTTON:
        return DialogControlKind::CheckBox;
    case TYPE_PICKNODEBUTTON:
    case TYPE_TEXMAPBUTTON:
    case TYPE_MTLBUTTON:
        return DialogControlKind::CustomButton;
    case TYPE_EDITBOX:
        return DialogControlKind::Edit;
    case TYPE_COLORSWATCH:
        return DialogControlKind::ColorSwatch;
    default:
        return DialogControlKind::Static;
    }
}
} // namespace

IParamMap2::IParamMap2(MapID id, IParamBlock2* pb, HINSTANCE hInst, const DialogTemplate* dialog,
                       const char* title, DWORD flags, ParamMap2UserDlgProc* proc, int category)
    : id_(id), pb_(nullptr), hInst_(hInst), title_(title ? title : ""), flags_(flags), proc_(proc),
      category_(category), hwnd_(CreateFakeDialog(dialog, nullptr)) {
    // pb_ starts null so SetParamBlock has no previous block to unregister from.
    SetParamBlock(pb);
    if (pb) {
        // One control for each id of every parameter definition, labelled with the parameter's
        // internal name; without a block no controls are added.
        for (const ParamDef& d : pb->GetDesc()->paramdefs)
            for (size_t k = 0; k < d.ctrl_IDs.size(); ++k)
                AddFakeControl(hwnd_, d.ctrl_IDs[k], kindFor(d.ctrl_type), d.int_name.c_str());
    }
    // Messages sent to the dialog window are handled at the core interface's current time.
    hwnd_->proc = [this](HWND, UINT msg, WPARAM wp, LPARAM lp) {
        return Message(GetCOREInterface()->GetTime(), msg, wp, lp);
    };
}

IParamMap2::~IParamMap2() {
    if (pb_ && pb_->GetMap(id_) == this)
        pb_->SetMap(nullptr, id_);
    DestroyFakeDialog(hwnd_);
    // The map owns the user procedure and releases it here.
    if (proc_)
        proc_->DeleteThis();
}

void IParamMap2::SetParamBlock(IParamBlock2* pb) {
    // Unregisters only if the old block still lists this map under id_, so a map that has since
    // taken that id is left in place.
    if (pb_ && pb_->GetMap(id_) == this)
        pb_->SetMap(nullptr, id_);
    pb_ = pb;
    if (pb_)
        pb_->SetMap(this, id_);
}

void IParamMap2::Enable(ParamID id, BOOL onOff, int) {
    // Counted for ClearRecord; the state is kept even without a block, and IsEnabled treats ids
    // never set as enabled.
    ++enables_;
    enabled_[id] = onOff != 0;
    if (!pb_)
        return;
    if (const ParamDef* d = pb_->GetDesc()->GetParamDef(id))
        for (int c : d->ctrl_IDs)
            EnableWindow(GetDlgItem(hwnd_, c), onOff);
}

BOOL IParamMap2::IsEnabled(ParamID id) const {
    auto it = enabled_.find(id);
    return it == enabled_.end() || it->second;
}

void IParamMap2::Invalidate(ParamID id, int) {
    invalidations_.push_back(id);
}

void IParamMap2::UpdateUI(TimeValue t) {
    ++updates_;
    if (proc_)
        proc_->Update(t);
}

void IParamMap2::ClearRecord() {
    invalidations_.clear();
    updates_ = 0;
    enables_ = 0;
}

INT_PTR IParamMap2::Init(TimeValue t) {
    return Message(t, WM_INITDIALOG, 0, 0);
}

INT_PTR IParamMap2::Command(TimeValue t, int controlId, int notifyCode) {
    // Packs the control id into the low word and the notify code into the high word, as Message
    // unpacks them.
    return Message(t, WM_COMMAND, MAKEWPARAM(controlId, notifyCode),
                   LPARAM(GetDlgItem(hwnd_, controlId)));
}

INT_PTR IParamMap2::Message(TimeValue t, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && pb_ && HIWORD(wParam) == BN_CLICKED) {
        // The host's own handling of parameter controls comes first.
        const int control = LOWORD(wParam);
        for (const ParamDef& d : pb_->GetDesc()->paramdefs) {
            for (size_t k = 0; k < d.ctrl_IDs.size(); ++k) {
                // Clicks on controls of disabled parameters are ignored.
                if (d.ctrl_IDs[k] != control || !IsEnabled(d.ID))
                    continue;
                // Checkboxes toggle between 0 and 1; a radio parameter takes the position of the
                // clicked control among its ids, so the third button sets 2.
                if (d.ctrl_type == TYPE_SINGLECHEKBOX || d.ctrl_type == TYPE_CHECKBUTTON)
                    pb_->SetValue(d.ID, t, pb_->GetInt(d.ID, t) ? 0 : 1);
                else if (d.ctrl_type == TYPE_RADIO)
                    pb_->SetValue(d.ID, t, int(k));
            }
        }
    }
    // The user procedure sees every message, clicks included, after the block has been updated;
    // without one the result is FALSE.
    return proc_ ? proc_->DlgProc(t, this, hwnd_, msg, wParam, lParam) : FALSE;
}

namespace {
IParamMap2* openMap(MapID mapID, IParamBlock2* pb, Interface* ip, HINSTANCE hInst,
                    const DialogTemplate* dialog, const MCHAR* title, DWORD flags,
                    ParamMap2UserDlgProc* proc, int category) {
    auto* m = new IParamMap2(mapID, pb, hInst, dialog, title, flags, proc, category);
    Interface* host = ip ? ip : GetCOREInterface();
    // The rollout is added before Init, so the map is already added when its procedure gets
    // WM_INITDIALOG.
    host->AddRollout(m);
    m->Init(host->GetTime());
    return m;
}
} // namespace

IParamMap2* CreateCPParamMap2(MapID mapID, IParamBlock2* pb, Interface* ip, HINSTANCE hInst,
                              DLGTEMPLATE* dlgTemplate, const MCHAR* title, DWORD flags,
                              ParamMap2UserDlgProc* dlgProc, HWND, int category) {
    return openMap(mapID, pb, ip, hInst, dlgTemplate, title, flags, dlgProc, category);
}

IParamMap2* CreateCPParamMap2(MapID mapID, IParamBlock2* pb, Interface* ip, HINSTANCE hInst,
                              int dialogResource, const MCHAR* title, DWORD flags,
                              ParamMap2UserDlgProc* dlgProc, HWND, int category) {
    return openMap(mapID, pb, ip, hInst, FindDialogResource(hInst, dialogResource), title, flags,
                   dlgProc, category);
}

IParamMap2* CreateMParamMap2(MapID mapID, IParamBlock2* pb, IMtlParams*, HINSTANCE hInst, HWND,
                             TexDADMgr*, MtlDADMgr*, DLGTEMPLATE* dlgTemplate, const MCHAR* title,
                             DWORD flags, ParamMap2UserDlgProc* dlgProc, HWND, int category) {
    // The material parameters argument is not used; the map goes to the core interface.
    return openMap(mapID, pb, nullptr, hInst, dlgTemplate, title, flags, dlgProc, category);
}

void DestroyCPParamMap2(IParamMap2* map) {
    if (!map)
        return;
    // Removed from the host before deletion; a null map is ignored.
    GetCOREInterface()->RemoveRollout(map);
    delete map;
}

void DestroyMParamMap2(IParamMap2* map) {
    DestroyCPParamMap2(map);
}
