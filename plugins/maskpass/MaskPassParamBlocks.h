#pragma once
// The matte element's two parameter blocks. Both are built into reference 0, the About box
// first, so that reference 0 ends up holding the parameter block (block 0). The About box has
// no parameters; its rollout is dialog 117.
#include "standins/host/ParamBlockDesc2.h"

namespace maskpass {

enum MaskPassBlock : BlockID { kParamsBlock = 0, kAboutBlock = 1 };

enum MaskPassParam : ParamID {
    enabled = 0,
    filterOn = 1,
    atmosphereOn = 2,
    shadowOn = 3,
    elementName = 4,
    bitmap = 5,
    quonVFB = 9,
    R_gbufIDOn = 24,
    R_gbufID = 25,
    G_gbufIDOn = 26,
    G_gbufID = 27,
    B_gbufIDOn = 28,
    B_gbufID = 29,
    MatID = 30,
};

ParamBlockDesc2* maskPassBlockDesc(BlockID block);

} // namespace maskpass
