#pragma once
// Identifiers of the host: class ids (two 32-bit words), super-class ids, the 32-bit interface
// ids asked of an object and the two-word Interface_ID asked of interface servers.
#include "standins/host/WinTypes.h"

class Class_ID {
public:
    Class_ID() = default;
    Class_ID(ULONG a, ULONG b) : a_(a), b_(b) {}

    ULONG PartA() const { return a_; }
    ULONG PartB() const { return b_; }
    bool operator==(const Class_ID& c) const { return a_ == c.a_ && b_ == c.b_; }
    bool operator!=(const Class_ID& c) const { return !(*this == c); }
    bool operator<(const Class_ID& c) const { return a_ < c.a_ || (a_ == c.a_ && b_ < c.b_); }

private:
    ULONG a_ = 0xFFFFFFFF, b_ = 0xFFFFFFFF;
};

class Interface_ID {
public:
    Interface_ID() = default;
    Interface_ID(ULONG a, ULONG b) : a_(a), b_(b) {}

    ULONG PartA() const { return a_; }
    ULONG PartB() const { return b_; }
    bool operator==(const Interface_ID& c) const { return a_ == c.a_ && b_ == c.b_; }
    bool operator!=(const Interface_ID& c) const { return !(*this == c); }
    bool operator<(const Interface_ID& c) const { return a_ < c.a_ || (a_ == c.a_ && b_ < c.b_); }

private:
    ULONG a_ = 0xFFFFFFFF, b_ = 0xFFFFFFFF;
};

typedef ULONG SClass_ID;

// Super-class ids.
constexpr SClass_ID GEOMOBJECT_CLASS_ID = 0x10;
constexpr SClass_ID CAMERA_CLASS_ID = 0x20;
constexpr SClass_ID LIGHT_CLASS_ID = 0x30;
constexpr SClass_ID SHAPE_CLASS_ID = 0x40;
constexpr SClass_ID HELPER_CLASS_ID = 0x50;
constexpr SClass_ID PARAMETER_BLOCK2_CLASS_ID = 0x82;
constexpr SClass_ID BASENODE_CLASS_ID = 0x1;
constexpr SClass_ID REF_TARGET_CLASS_ID = 0x900;
constexpr SClass_ID BMM_IO_CLASS_ID = 0xB30;
constexpr SClass_ID MATERIAL_CLASS_ID = 0xC00;
constexpr SClass_ID TEXMAP_CLASS_ID = 0xC10;
constexpr SClass_ID RENDER_ELEMENT_CLASS_ID = 0x1150;

// Class ids of the host's own classes that plug-ins ask about.
inline const Class_ID triObjectClassID(0x0009, 0);
inline const Class_ID paramBlock2ClassID(0x0082, 0);
inline const Class_ID nodeClassID(0x0001, 0);
