#pragma once
// The fur object: a host geometry object that the user puts on a mesh object. This is the
// object's frame (identity, class, evaluation); its parameter blocks, renderer face, preview
// and creation come with the fur work.
#include "platform/host/Object.h"

class QuonFur : public GeomObject {
public:
    QuonFur() = default;

    void GetClassName(TSTR& s) override { s = "QuonFur"; }
    Class_ID ClassID() override;
    SClass_ID SuperClassID() override { return GEOMOBJECT_CLASS_ID; }
    void DeleteThis() override { delete this; }

    ObjectState Eval(TimeValue) override { return ObjectState(this); }
    Interval ObjectValidity(TimeValue) override { return FOREVER; }
    int CanConvertToType(Class_ID) override { return 0; }
    Object* ConvertToType(TimeValue, Class_ID) override { return nullptr; }

    RefResult NotifyRefChanged(const Interval&, RefTargetHandle, PartID&, RefMessage) override {
        return REF_SUCCEED;
    }
};
