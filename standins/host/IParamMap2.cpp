/*
 * IParamMap2 ties a parameter block to a simulated dialog. The constructor builds the dialog and
 * gives each control id of each parameter this map shows its own control. It then hooks itself
 * into the block and routes the dialog's messages through Message at the host's current time. Init
 * fills combo boxes, shows values and applies the enabling rules. Message turns clicks and
 * selection changes on parameter controls into block values before the user dialog proc sees them.
 * Enable, Invalidate and UpdateUI calls are recorded until ClearRecord resets them.
 */
#include "standins/host/IParamMap2.h"

#include "standins/host/FakeWindow.h"
#include "standins/host/Interface.h"
#include "standins/host/Resources.h"

namespace {
// Control types not listed here, including any unknown one, become Static controls.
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
    case TYPE_INT_COMBOBOX:
        return DialogControlKind::ComboBox;
    default:
        return DialogControlKind::Static;
    }
}
} // namespace

// pb_ starts null so that SetParamBlock finds no earlier block to unhook from.
IParamMap2::IParamMap2(MapID id, IParamBlock2* pb, HINSTANCE hInst, const DialogTemplate* dialog,
                       const char* title, DWORD flags, ParamMap2UserDlgProc* proc, int category)
    : id_(id), pb_(nullptr), hInst_(hInst), title_(title ? title : ""), flags_(flags), proc_(proc),
      category_(category), hwnd_(CreateFakeDialog(dialog, nullptr)) {
    SetParamBlock(pb);
    if (pb) {
        for (const ParamDef& d : pb->GetDesc()->paramdefs) {
            if (!shows(d))
                continue;
            // A parameter with several control ids, such as a radio group, gets one control per
            // id; the position k is the value Message stores when that radio button is clicked.
            for (size_t k = 0; k < d.ctrl_IDs.size(); ++k) {
                HWND c =
                    AddFakeControl(hwnd_, d.ctrl_IDs[k], kindFor(d.ctrl_type), d.int_name.c_str());
                // A drop-down list drawn by the dialog resource is the parameter's.
                if (c && d.ctrl_type == TYPE_INT_COMBOBOX)
                    c->kind = DialogControlKind::ComboBox;
            }
        }
    }
    // The handler captures this, so the map must outlive the dialog; the destructor destroys the
    // dialog first.
    hwnd_->proc = [this](HWND, UINT msg, WPARAM wp, LPARAM lp) {
        return Message(GetCOREInterface()->GetTime(), msg, wp, lp);
    };
}

IParamMap2::~IParamMap2() {
    // The block is unhooked only while it still names this map, so a newer map registered under
    // the same id keeps its place.
    if (pb_ && pb_->GetMap(id_) == this)
        pb_->SetMap(nullptr, id_);
    DestroyFakeDialog(hwnd_);
    if (proc_)
        proc_->DeleteThis();
}

void IParamMap2::SetParamBlock(IParamBlock2* pb) {
    // The old block is unhooked only if it still points at this map.
    if (pb_ && pb_->GetMap(id_) == this)
        pb_->SetMap(nullptr, id_);
    pb_ = pb;
    if (pb_) {
        pb_->SetMap(this, id_);
        // A map handed another block shows that block's values and rules.
        refresh(-1);
    }
}

// A parameter belongs to this map only when it has a control and its ui_map equals this map's id.
bool IParamMap2::shows(const ParamDef& d) const {
    return d.ctrl_type != TYPE_NONE_CTRL && d.ui_map == id_;
}

void IParamMap2::Enable(ParamID id, BOOL onOff, int) {
    // The state is recorded even without a block, because IsEnabled and Message consult enabled_.
    ++enables_;
    enabled_[id] = onOff != 0;
    if (!pb_)
        return;
    if (const ParamDef* d = pb_->GetDesc()->GetParamDef(id); d && shows(*d))
        for (int c : d->ctrl_IDs)
            EnableWindow(GetDlgItem(hwnd_, c), onOff);
}

void IParamMap2::applyEnableCtrls(const ParamDef& d, TimeValue t) {
    if (d.enable_ctrls.empty())
        return;
    // The controlling parameter is read as an integer: any nonzero value enables every listed
    // parameter this map shows, and zero disables them.
    const BOOL on = pb_->GetInt(d.ID, t) != 0;
    for (ParamID controlled : d.enable_ctrls)
        if (const ParamDef* c = pb_->GetDesc()->GetParamDef(controlled); c && shows(*c))
            Enable(controlled, on);
}

void IParamMap2::fillComboBox(const ParamDef& d) {
    HWND combo = d.ctrl_IDs.empty() ? nullptr : GetDlgItem(hwnd_, d.ctrl_IDs[0]);
    if (!combo)
        return;
    // Clearing first keeps repeated Init calls from adding the entries twice.
    SendMessage(combo, CB_RESETCONTENT, 0, 0);
    for (int stringId : d.combo_strings) {
        char text[256] = "";
        LoadString(hInst_, UINT(stringId), text, int(sizeof text));
        SendMessage(combo, CB_ADDSTRING, 0, LPARAM(text));
    }
}

void IParamMap2::showValue(const ParamDef& d, TimeValue t) {
    // Only combo boxes are pushed a value; the selection index is the integer itself, so a value
    // of 2 selects the third entry.
    if (d.ctrl_type == TYPE_INT_COMBOBOX && !d.ctrl_IDs.empty())
        SendDlgItemMessage(hwnd_, d.ctrl_IDs[0], CB_SETCURSEL, WPARAM(pb_->GetInt(d.ID, t)), 0);
}

BOOL IParamMap2::IsEnabled(ParamID id) const {
    auto it = enabled_.find(id);
    // A parameter never passed to Enable counts as enabled.
    return it == enabled_.end() || it->second;
}

void IParamMap2::Invalidate(ParamID id, int) {
    invalidations_.push_back(id);
    // Nothing is drawn, so the controls are brought up to date at once.
    refresh(id);
}

void IParamMap2::refresh(ParamID id) {
    if (!pb_)
        return;
    const TimeValue t = GetCOREInterface()->GetTime();
    for (const ParamDef& d : pb_->GetDesc()->paramdefs) {
        // An id of -1 refreshes every parameter.
        if (id != -1 && d.ID != id)
            continue;
        if (shows(d))
            showValue(d, t);
        // enable_ctrls are applied even for parameters this map does not show, since the
        // parameters they control may be shown.
        applyEnableCtrls(d, t);
    }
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
    if (pb_) {
        for (const ParamDef& d : pb_->GetDesc()->paramdefs) {
            if (!shows(d))
                continue;
            if (d.ctrl_type == TYPE_INT_COMBOBOX)
                fillComboBox(d);
            showValue(d, t);
            if (!d.start_enabled)
                Enable(d.ID, FALSE);
        }
        // This second pass runs after start_enabled has been applied, so a controlling parameter's
        // current value overrides the initial disabled state.
        for (const ParamDef& d : pb_->GetDesc()->paramdefs)
            applyEnableCtrls(d, t);
    }
    // The user dialog proc receives WM_INITDIALOG only after the controls hold their values.
    return Message(t, WM_INITDIALOG, 0, 0);
}

INT_PTR IParamMap2::Command(TimeValue t, int controlId, int notifyCode) {
    return Message(t, WM_COMMAND, MAKEWPARAM(controlId, notifyCode),
                   LPARAM(GetDlgItem(hwnd_, controlId)));
}

INT_PTR IParamMap2::Message(TimeValue t, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && pb_) {
        // The host's own handling of parameter controls comes first.
        const int control = LOWORD(wParam);
        const int code = HIWORD(wParam);
        for (const ParamDef& d : pb_->GetDesc()->paramdefs) {
            if (!shows(d))
                continue;
            for (size_t k = 0; k < d.ctrl_IDs.size(); ++k) {
                // Controls of disabled parameters are ignored here but still reach the user proc.
                if (d.ctrl_IDs[k] != control || !IsEnabled(d.ID))
                    continue;
                const bool check =
                    d.ctrl_type == TYPE_SINGLECHEKBOX || d.ctrl_type == TYPE_CHECKBUTTON;
                // A checkbox toggles between 0 and 1 from the value at time t.
                if (check && code == BN_CLICKED)
                    pb_->SetValue(d.ID, t, pb_->GetInt(d.ID, t) ? 0 : 1);
                else if (d.ctrl_type == TYPE_RADIO && code == BN_CLICKED)
                    pb_->SetValue(d.ID, t, int(k));
                else if (d.ctrl_type == TYPE_INT_COMBOBOX && code == CBN_SELCHANGE) {
                    const auto chosen = int(SendDlgItemMessage(hwnd_, control, CB_GETCURSEL, 0, 0));
                    // A negative CB_GETCURSEL result means nothing is selected, and the value is
                    // left as it was.
                    if (chosen >= 0)
                        pb_->SetValue(d.ID, t, chosen);
                } else
                    continue;
                // After a change, the parameters this one controls are enabled or disabled from
                // its new value.
                applyEnableCtrls(d, t);
            }
        }
    }
    // The user proc sees every message, including those already handled above.
    return proc_ ? proc_->DlgProc(t, this, hwnd_, msg, wParam, lParam) : FALSE;
}

namespace {
IParamMap2* openMap(MapID mapID, IParamBlock2* pb, Interface* ip, HINSTANCE hInst,
                    const DialogTemplate* dialog, const MCHAR* title, DWORD flags,
                    ParamMap2UserDlgProc* proc, int category) {
    auto* m = new IParamMap2(mapID, pb, hInst, dialog, title, flags, proc, category);
    // Without an interface the core one is used; the map is added as a rollout before Init so it
    // is in place when WM_INITDIALOG arrives.
    Interface* host = ip ? ip : GetCOREInterface();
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
    // Material maps ignore the material parameters and always open through the core interface.
    return openMap(mapID, pb, nullptr, hInst, dlgTemplate, title, flags, dlgProc, category);
}

void DestroyCPParamMap2(IParamMap2* map) {
    // A null map is ignored.
    if (!map)
        return;
    GetCOREInterface()->RemoveRollout(map);
    delete map;
}

void DestroyMParamMap2(IParamMap2* map) {
    DestroyCPParamMap2(map);
}
