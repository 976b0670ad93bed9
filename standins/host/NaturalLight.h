#pragma once
// The host's daylight interface, served by the class descriptors of sun and sky lights: the
// host asks it through its two functions whether a class is a sun or a sky.
#include "standins/host/Animatable.h"

inline const Interface_ID NATURAL_LIGHT_CLASS_INTERFACE_ID(0x75985ea5, 0x115c2791);

class INaturalLightClass : public BaseInterface {
public:
    enum FunctionId { kIsSun = 0, kIsSky = 1 };

    Interface_ID GetID() override { return NATURAL_LIGHT_CLASS_INTERFACE_ID; }
    const char* GetName() const { return "NaturalLightClass"; }

    virtual BOOL IsSun() const = 0;
    virtual BOOL IsSky() const = 0;

    // Runs function `fid` into result: 0, or -1 when there is no such function.
    int Invoke(int fid, BOOL& result) const {
        switch (fid) {
        case kIsSun:
            result = IsSun();
            return 0;
        case kIsSky:
            result = IsSky();
            return 0;
        default:
            return -1;
        }
    }
};
