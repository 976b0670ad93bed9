#pragma once
// The face through which the host's material editor lists the sub-maps of a map or material,
// asked for by the 32-bit interface id 0x1150.
#include "standins/host/WinTypes.h"

class Texmap;
class ReferenceTarget;

inline constexpr ULONG I_SUBMAP = 0x1150;

class ISubMap {
public:
    virtual ~ISubMap() = default;
    virtual int NumSubTexmaps() { return 0; }
    virtual Texmap* GetSubTexmap(int) { return nullptr; }
    virtual void SetSubTexmap(int, Texmap*) {}
    // The map or material this face belongs to.
    virtual ReferenceTarget* GetRefTarget() = 0;
};
