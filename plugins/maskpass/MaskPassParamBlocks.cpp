/*
 * Defines the matte element's About and parameter block descriptors as namespace-scope objects
 * that register with the class descriptor while the library initialises, and maps a block id to
 * its descriptor. UI control ids are drawn from a shared counter as each parameter's definition is
 * built, so adding, removing or reordering controls shifts every id after it.
 */
#include "plugins/maskpass/MaskPassParamBlocks.h"

#include "plugins/common/PluginEntry.h"
#include "plugins/maskpass/MaskPassClassDesc.h"
#include "plugins/maskpass/MaskPassResources.h"
#include "standins/host/RenderElement.h"

namespace maskpass {

namespace {

// Control ids come from the library's counter in declaration order: the check boxes take one,
// the spinners two (edit, then spinner).
ParamDef checkBox(ParamDef d) {
    return d.CheckBox(nextControlID());
}

ParamDef idSpinner(ParamDef d) {
    // Separate statements fix the order, edit id first and then spinner id, which passing both
    // calls as arguments would not guarantee.
    const int edit = nextControlID();
    const int spin = nextControlID();
    return d.Range(0, 65535).Spinner(EDITTYPE_INT, edit, spin, SPIN_AUTOSCALE);
}

// Declared first: the About box registers with the descriptor before the parameter block.
ParamBlockDesc2 aboutDesc(kAboutBlock, "About Box", 0, GetMaskPassDesc(),
                          P_AUTO_CONSTRUCT | P_AUTO_UI, 0,
                          RolloutSpec{kAboutDialog, 0, 0, 0, nullptr, "ABOUT"}, {});

// Elements of a braced list are evaluated left to right, so the control ids follow this order; by
// default only green is on, matching ID 2.
ParamBlockDesc2 paramsDesc(
    kParamsBlock, "Matte render element parameters", 0, GetMaskPassDesc(), P_AUTO_CONSTRUCT, 0,
    {
        ParamDef(enabled, "enabled", TYPE_BOOL, 0, 0).Default(1),
        ParamDef(filterOn, "filterOn", TYPE_BOOL, 0, 0).Default(1),
        ParamDef(atmosphereOn, "atmosphereOn", TYPE_BOOL, 0, 0).Default(1),
        ParamDef(shadowOn, "shadowOn", TYPE_BOOL, 0, 0).Default(1),
        ParamDef(elementName, "elementName", TYPE_STRING, 0, 0).Default(""),
        ParamDef(bitmap, "bitmap", TYPE_BITMAP, 0, 0),
        checkBox(ParamDef(quonVFB, "quonVFB", TYPE_BOOL, 0, 0).Default(1)),
        checkBox(ParamDef(R_gbufIDOn, "R_gbufIDOn", TYPE_BOOL, 0, kGbufOnString).Default(0)),
        idSpinner(ParamDef(R_gbufID, "R_gbufID", TYPE_INT, 0, kGbufIDString).Default(1)),
        checkBox(ParamDef(G_gbufIDOn, "G_gbufIDOn", TYPE_BOOL, 0, kGbufOnString).Default(1)),
        idSpinner(ParamDef(G_gbufID, "G_gbufID", TYPE_INT, 0, kGbufIDString).Default(2)),
        checkBox(ParamDef(B_gbufIDOn, "B_gbufIDOn", TYPE_BOOL, 0, kGbufOnString).Default(0)),
        idSpinner(ParamDef(B_gbufID, "B_gbufID", TYPE_INT, 0, kGbufIDString).Default(3)),
        checkBox(ParamDef(MatID, "MatID", TYPE_BOOL, 0, kIsMatIDString).Default(0)),
    });

} // namespace

ParamBlockDesc2* maskPassBlockDesc(BlockID block) {
    switch (block) {
    case kParamsBlock:
        return &paramsDesc;
    case kAboutBlock:
        return &aboutDesc;
    // Any other block id has no descriptor.
    default:
        return nullptr;
    }
}

} // namespace maskpass
