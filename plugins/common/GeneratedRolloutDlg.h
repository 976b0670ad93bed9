#pragma once
// The material-editor dialog of a map or material whose parameters live in one block: one
// rollout generated from the block (plugins/common/GeneratedRollouts.h), with its title and
// dialog procedure. Handing the dialog another object of its class gives the rollout that
// object's block; an object of another class changes nothing. Deleting the dialog destroys the
// rollout. Each plug-in's dialog derives from it and names its class.
#include <new>

#include "plugins/common/GeneratedRollouts.h"
#include "standins/host/IParamMap2.h"
#include "standins/host/ParamDlg.h"

template <class Owner> class GeneratedRolloutDlg : public ParamDlg {
public:
    // Opens the dialog Dlg (derived from this one) for owner; none when its rollout cannot be
    // made.
    template <class Dlg> static ParamDlg* open(Owner* owner, IMtlParams* imp, HWND parent) {
        auto* dlg = new (std::nothrow) Dlg(owner, imp, parent);
        if (dlg && !dlg->map()) {
            delete dlg;
            return nullptr;
        }
        return dlg;
    }

    void SetThing(ReferenceTarget* m) override {
        auto* owner = dynamic_cast<Owner*>(m);
        if (!owner)
            return;
        owner_ = owner;
        if (map_)
            map_->SetParamBlock(owner_->GetParamBlock(0));
    }
    ReferenceTarget* GetThing() override { return owner_; }
    // Destroys the rollout and the dialog.
    void DeleteThis() override {
        if (map_)
            DestroyMParamMap2(map_);
        map_ = nullptr;
        delete this;
    }

    IParamMap2* map() const { return map_; }

protected:
    GeneratedRolloutDlg(Owner* owner, IMtlParams* imp, HWND parent, const MCHAR* title,
                        ParamMap2UserDlgProc* proc)
        : owner_(owner) {
        if (owner_ && owner_->GetParamBlock(0))
            map_ = createMaterialEditorRollout(owner_->GetParamBlock(0), title, imp, parent, proc);
    }

private:
    Owner* owner_;
    IParamMap2* map_ = nullptr;
};
