/*
 * Declares the sky texture's parameter block: a manual_sun_node switch, a node pick, and the sky's
 * own copy of the sun's atmosphere settings. The switch enables the other controls. The block is
 * wrapped once for the renderer library, and that preparation runs when the sky's class descriptor
 * calls prepareSkyBlockDesc.
 */
#include "plugins/sky/SkyParamBlock.h"

#include "plugins/common/ParamBlockPreparation.h"
#include "plugins/sky/SkyClassDescs.h"
#include "standins/host/ParamBlockDesc2.h"

namespace sky {

namespace {

constexpr int A = P_ANIMATABLE;

// Builds an animatable float with a default, a range and an autoscaling spinner. The spinner uses
// two consecutive control ids, edit and edit + 1, so callers pass ids two apart: 102, 104, 106 and
// 108.
ParamDef spinner(short id, const char* name, float def, float lo, float hi, int edit,
                 int localName) {
    return ParamDef(id, name, TYPE_FLOAT, A, localName)
        .Default(def)
        .Range(lo, hi)
        .Spinner(EDITTYPE_FLOAT, edit, edit + 1, SPIN_AUTOSCALE);
}

// The sky's own sun settings take effect only with manual_sun_node on, so their controls start
// disabled and the switch enables them.
ParamBlockDesc2 blockDesc(
    kSkyBlockId, "QuonSky parameters", 1, GetQuonSkyDesc(), P_AUTO_CONSTRUCT | P_AUTO_UI, 0,
    {
        ParamDef(kSkyManualSunNode, "manual_sun_node", TYPE_BOOL, 0, 5)
            .Default(0)
            .CheckBox(100)
            .EnableCtrls({kSkySunNode, kSkySunTurbidity, kSkySunOzone, kSkySunIntensityMultiplier,
                          kSkySunSizeMultiplier, kSkySunWater, kSkySunInvisible, kSkyLegacyModel,
                          kSkyUnnamedSwitch}),
        ParamDef(kSkySunNode, "sun_node", TYPE_INODE, 0, 2).PickNode(101).Enabled(false),
        ParamDef(kSkyLegacyModel, "", TYPE_BOOL, 0x20, 8).Default(0),
        spinner(kSkySunTurbidity, "sun_turbidity", 3.0f, 2.0f, 20.0f, 102, 3).Enabled(false),
        spinner(kSkySunOzone, "sun_ozone", 0.35f, 0.0f, 1.0f, 104, 6).Enabled(false),
        ParamDef(kSkySunWater, "sun_water", TYPE_FLOAT, A, 7)
            .Default(2.0f)
            .Range(0.0f, 100.0f)
            .Enabled(false),
        spinner(kSkySunIntensityMultiplier, "sun_intensity_multiplier", 1.0f, 0.0f, 1e9f, 106, 0)
            .Enabled(false),
        ParamDef(kSkyUnnamedSwitch, "", TYPE_BOOL, 0, 0).Default(1),
        spinner(kSkySunSizeMultiplier, "sun_size_multiplier", 1.0f, 0.0f, 1e9f, 108, 0)
            .Enabled(false),
        ParamDef(kSkySunInvisible, "sun_invisible", TYPE_BOOL, A, 0)
            .Default(0)
            .CheckBox(110)
            .Enabled(false),
    });

// Holds the descriptor until prepareSkyBlockDesc runs; prepare() is the only step that hands it
// on.
PreparedParamBlockDesc preparedDesc(blockDesc);

} // namespace

ParamBlockDesc2& skyBlockDesc() {
    return blockDesc;
}

void prepareSkyBlockDesc() {
    preparedDesc.prepare();
}

} // namespace sky
