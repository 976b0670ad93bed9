/*
 * Defines the shared test block descriptor (ID 7), which covers each parameter type with defaults,
 * a range, and dialog controls, and ties it to the owner class descriptor. ownerDesc hands out one
 * function-local static descriptor. OwnerDesc::Create makes a BlockOwner and lets
 * MakeAutoParamBlocks build its block.
 */
#include "BlockFixture.h"

namespace hosttest {

namespace {
// A namespace-scope object that calls ownerDesc() while being constructed; that function builds
// its static on first call, so the class descriptor exists by then. Rollout 300 with title string
// 1 is what ClassDescTest registers as module resources. Control IDs 1000 to 1006 and 1200 to 1202
// are the ones those tests enable and send commands to.
ParamBlockDesc2
    blockDesc(7, "TestParams", 0, &ownerDesc(), P_AUTO_CONSTRUCT | P_AUTO_UI, 0,
              RolloutSpec{300, 1, 0, 0, nullptr},
              {
                  ParamDef(p_count, "count", TYPE_INT, 0, 0)
                      .Default(3)
                      .Range(1, 10)
                      .Spinner(EDITTYPE_INT, 1000, 1001, 1.0f),
                  ParamDef(p_size, "size", TYPE_FLOAT, P_ANIMATABLE, 0)
                      .Default(2.5f)
                      .Spinner(EDITTYPE_FLOAT, 1002, 1003, SPIN_AUTOSCALE),
                  ParamDef(p_dist, "dist", TYPE_WORLD, P_ANIMATABLE, 0).Default(1.0f),
                  ParamDef(p_tint, "tint", TYPE_RGBA, P_ANIMATABLE, 0).Default(Color(1, 0, 0)),
                  ParamDef(p_on, "on", TYPE_BOOL, 0, 0).Default(1).CheckBox(1004),
                  ParamDef(p_map, "map", TYPE_TEXMAP, 0, 0).MapButton(1005),
                  ParamDef(p_node, "node", TYPE_INODE, 0, 0).PickNode(1006),
                  ParamDef(p_label, "label", TYPE_STRING, 0, 0).Default("abc"),
                  ParamDef(p_steps, "steps", TYPE_INT, P_ANIMATABLE, 0).Default(0),
                  ParamDef(p_fog, "fog", TYPE_FRGBA, 0, 0).Default(AColor(0.1f, 0.2f, 0.3f, 0.4f)),
                  ParamDef(p_where, "where", TYPE_POINT3, 0, 0).Default(Point3(1, 2, 3)),
                  ParamDef(p_when, "when", TYPE_TIMEVALUE, 0, 0).Default(160),
                  ParamDef(p_mtl, "mtl", TYPE_MTL, 0, 0),
                  ParamDef(p_choice, "choice", TYPE_INT, 0, 0).Default(0).Radio({1200, 1201, 1202}),
              });
} // namespace

OwnerDesc& ownerDesc() {
    static OwnerDesc d;
    return d;
}

ParamBlockDesc2& ownerBlockDesc() {
    return blockDesc;
}

// A new owner starts with pblock null. MakeAutoParamBlocks builds the P_AUTO_CONSTRUCT block and
// places it in reference 0, which the ClassDesc tests check.
void* OwnerDesc::Create(BOOL) {
    auto* o = new BlockOwner;
    MakeAutoParamBlocks(o);
    return o;
}

} // namespace hosttest
