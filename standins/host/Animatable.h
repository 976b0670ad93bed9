#pragma once
// The root of the host's object model: every scene thing answers its class, its sub-animatables,
// its parameter blocks, the 32-bit interface ids asked of it, and is destroyed by DeleteThis.
#include <string>

#include "standins/host/ClassIds.h"
#include "standins/host/WinTypes.h"

// The host's string type.
using TSTR = std::string;

class IParamBlock2;
class Interface;
typedef Interface IObjParam;
typedef short BlockID;

// Base of the interfaces asked for by Interface_ID.
class BaseInterface {
public:
    virtual ~BaseInterface() = default;
    virtual Interface_ID GetID() = 0;
};

// Flags of BeginEditParams / EndEditParams.
constexpr ULONG BEGIN_EDIT_CREATE = 1 << 0;
constexpr ULONG END_EDIT_REMOVEUI = 1 << 0;

class Animatable {
public:
    Animatable() = default;
    Animatable(const Animatable&) = delete;
    Animatable& operator=(const Animatable&) = delete;
    virtual ~Animatable() = default;

    // Destroys the object; the default deletes it through its virtual destructor.
    virtual void DeleteThis() { delete this; }

    virtual void GetClassName(TSTR& s) { s.clear(); }
    virtual Class_ID ClassID() { return Class_ID(0, 0); }
    virtual SClass_ID SuperClassID() { return 0; }

    virtual int NumSubs() { return 0; }
    virtual Animatable* SubAnim(int) { return nullptr; }
    virtual TSTR SubAnimName(int) { return TSTR(); }

    // Interfaces by 32-bit id (none by default) and by Interface_ID (none by default).
    virtual void* GetInterface(ULONG) { return nullptr; }
    virtual void ReleaseInterface(ULONG, void*) {}
    virtual BaseInterface* GetInterface(Interface_ID) { return nullptr; }

    virtual int NumParamBlocks() { return 0; }
    virtual IParamBlock2* GetParamBlock(int) { return nullptr; }
    virtual IParamBlock2* GetParamBlockByID(BlockID) { return nullptr; }

    // Opening and closing of the object's rollouts in the command panel.
    virtual void BeginEditParams(IObjParam*, ULONG /*flags*/, Animatable* /*prev*/) {}
    virtual void EndEditParams(IObjParam*, ULONG /*flags*/, Animatable* /*next*/) {}
};
