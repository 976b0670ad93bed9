#pragma once
// Materials and texture maps share the MtlBase part: a name, a G-buffer id, and the update
// that prepares them for a time before they are evaluated.
#include "standins/host/Reference.h"

class MtlBase : public ReferenceTarget {
public:
    const TSTR& GetName() const { return name_; }
    void SetName(const TSTR& n) { name_ = n; }

    // The G-buffer id given to shading contexts by maps that have one (0: none).
    int GetGBufID() const { return gbufID_; }
    void SetGBufID(int id) { gbufID_ = id; }

    // Prepares the map or material for time t and narrows `valid` to the times for which
    // that preparation holds.
    virtual void Update(TimeValue, Interval& /*valid*/) {}
    virtual void Reset() {}
    virtual Interval Validity(TimeValue) { return FOREVER; }

private:
    TSTR name_;
    int gbufID_ = 0;
};

// Materials build on this base (standins/host/Mtl.h).
#include "standins/host/Mtl.h"
