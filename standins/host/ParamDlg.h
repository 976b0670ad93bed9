#pragma once
// The parameter dialog a map or material opens in the material editor: the editor hands it the
// object it edits and destroys it when the editor moves on.
#include "standins/host/ClassIds.h"
#include "standins/host/Interval.h"

class ReferenceTarget;

class ParamDlg {
public:
    virtual ~ParamDlg() = default;
    virtual Class_ID ClassID() = 0;
    // The object the dialog edits from now on (of the dialog's class).
    virtual void SetThing(ReferenceTarget* m) = 0;
    virtual ReferenceTarget* GetThing() = 0;
    virtual void SetTime(TimeValue) {}
    virtual void ReloadDialog() {}
    virtual void ActivateDlg(int) {}
    virtual void DeleteThis() = 0;
};
