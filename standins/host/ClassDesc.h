#pragma once
// Class descriptors: how the host learns of a plug-in class and makes its objects.
// ClassDesc is the plain descriptor; ClassDesc2 (standins/host/ClassDesc2.h) adds the
// parameter-block descriptors, automatic parameter blocks and automatic rollouts.
#include "standins/host/Animatable.h"

class Interface;

class ClassDesc {
public:
    virtual ~ClassDesc() = default;

    virtual int IsPublic() = 0;
    // A new object of the class (loading: for a scene being loaded); none when it fails.
    virtual void* Create(BOOL loading = FALSE) = 0;
    virtual const MCHAR* ClassName() = 0;
    virtual SClass_ID SuperClassID() = 0;
    virtual Class_ID ClassID() = 0;
    virtual const MCHAR* Category() = 0;
    virtual const MCHAR* InternalName() { return nullptr; }
    virtual HINSTANCE HInstance() { return nullptr; }

    // Whether the command panel's create button for the class is enabled.
    virtual BOOL OkToCreate(Interface*) { return TRUE; }
    // Creation driven by the descriptor itself (instead of a create mouse callback): nonzero
    // when the descriptor handles it.
    virtual int BeginCreate(Interface*) { return 0; }
    virtual int EndCreate(Interface*) { return 0; }

    // Interfaces served by the descriptor, asked for by Interface_ID.
    virtual BaseInterface* GetInterface(Interface_ID) { return nullptr; }
};
