#include "plugins/sky/SkyParamBlock.h"

#include "platform/host/ParamBlockDesc2.h"
#include "plugins/common/ParamBlockPreparation.h"
#include "plugins/sky/SkyClassDescs.h"

namespace sky {

namespace {

constexpr int A = P_ANIMATABLE;

ParamDef spinner(short id, const char* name, float def, float lo, float hi, int edit,
                 int localName) {
    return ParamDef(id, name, TYPE_FLOAT, A, localName)
        .Default(def)
        .Range(lo, hi)
        .Spinner(EDITTYPE_FLOAT, edit, edit + 1, SPIN_AUTOSCALE);
}

ParamBlockDesc2 blockDesc(
    kSkyBlockId, "QuonSky parameters", 1, GetQuonSkyDesc(), P_AUTO_CONSTRUCT | P_AUTO_UI, 0,
    {
        ParamDef(kSkyManualSunNode, "manual_sun_node", TYPE_BOOL, 0, 5).Default(0).CheckBox(100),
        ParamDef(kSkySunNode, "sun_node", TYPE_INODE, 0, 2).PickNode(101),
        ParamDef(kSkyLegacyModel, "", TYPE_BOOL, 0x20, 8).Default(0),
        spinner(kSkySunTurbidity, "sun_turbidity", 3.0f, 2.0f, 20.0f, 102, 3),
        spinner(kSkySunOzone, "sun_ozone", 0.35f, 0.0f, 1.0f, 104, 6),
        ParamDef(kSkySunWater, "sun_water", TYPE_FLOAT, A, 7).Default(2.0f).Range(0.0f, 100.0f),
        spinner(kSkySunIntensityMultiplier, "sun_intensity_multiplier", 1.0f, 0.0f, 1e9f, 106, 0),
        ParamDef(kSkyUnnamedSwitch, "", TYPE_BOOL, 0, 0).Default(1),
        spinner(kSkySunSizeMultiplier, "sun_size_multiplier", 1.0f, 0.0f, 1e9f, 108, 0),
        ParamDef(kSkySunInvisible, "sun_invisible", TYPE_BOOL, A, 0).Default(0).CheckBox(110),
    });

PreparedParamBlockDesc preparedDesc(blockDesc);

} // namespace

ParamBlockDesc2& skyBlockDesc() {
    return blockDesc;
}

void prepareSkyBlockDesc() {
    preparedDesc.prepare();
}

} // namespace sky
