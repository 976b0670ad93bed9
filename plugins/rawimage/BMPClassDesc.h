#pragma once
// The class descriptor of the image reader (one static object), and the library-wide module
// handle kept by the library's entry function.
#include "standins/host/ClassDesc.h"

class BMPClassDesc : public ClassDesc {
public:
    int IsPublic() override { return 1; }
    // A new BitmapIO_BMP (with an empty RIFile); null when memory runs out.
    void* Create(BOOL loading = FALSE) override;
    const MCHAR* ClassName() override;
    SClass_ID SuperClassID() override;
    Class_ID ClassID() override;
    const MCHAR* Category() override;
};

BMPClassDesc* GetBMPClassDesc();

namespace quonraw {

// The module handle stored by the entry function; null before process attach and after detach.
HINSTANCE moduleHandle();

// The entry function's work: on process attach FALSE when a handle is already stored (the stored
// one stays), else stores the handle; on process detach clears it; TRUE otherwise.
BOOL entry(HINSTANCE module, ULONG reason);

} // namespace quonraw
