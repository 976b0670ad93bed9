/*
 * Declares the sun light's parameter block: its switches, atmosphere settings, shadow settings,
 * and photon emission radius, each with generated controls. It is wrapped once for the renderer
 * library and prepared when the sun's class descriptor calls prepareSunBlockDesc. The sky block
 * reuses the same atmosphere defaults and ranges.
 */
#include "plugins/sky/SunParamBlock.h"

#include "plugins/common/ParamBlockPreparation.h"
#include "plugins/sky/SkyClassDescs.h"
#include "standins/host/ParamBlockDesc2.h"

namespace sky {

namespace {

constexpr int A = P_ANIMATABLE;

// Like the sky's helper, but it takes the type, the spin scale and the edit kind. Spinners keep
// ids two apart, edit and edit + 1, from 102 to 115. That leaves 116 free for the rollout's
// Exclude button.
ParamDef spinner(short id, const char* name, ParamType2 type, float def, float lo, float hi,
                 int edit, float scale, EditSpinnerType kind = EDITTYPE_FLOAT) {
    return ParamDef(id, name, type, A, 0)
        .Default(def)
        .Range(lo, hi)
        .Spinner(kind, edit, edit + 1, scale);
}

ParamBlockDesc2
    blockDesc(kSunBlockId, "QuonSun parameters", 0, GetQuonSunDesc(), P_AUTO_CONSTRUCT | P_AUTO_UI,
              0,
              {
                  ParamDef(kSunLegacyMarker, "", TYPE_BOOL, 0x20, 0).Default(0),
                  ParamDef(kSunEnabled, "enabled", TYPE_BOOL, A, 0).Default(1).CheckBox(100),
                  ParamDef(kSunInvisible, "invisible", TYPE_BOOL, A, 0).Default(0).CheckBox(101),
                  spinner(kSunTurbidity, "turbidity", TYPE_FLOAT, 3.0f, 2.0f, 20.0f, 102, 0.1f),
                  spinner(kSunOzone, "ozone", TYPE_FLOAT, 0.35f, 0.0f, 1.0f, 104, 0.1f),
                  ParamDef(kSunWaterVapour, "water_vapour", TYPE_FLOAT, A, 0)
                      .Default(2.0f)
                      .Range(0.0f, 100.0f),
                  spinner(kSunIntensityMultiplier, "intensity_multiplier", TYPE_FLOAT, 1.0f, 0.0f,
                          1e9f, 106, SPIN_AUTOSCALE),
                  ParamDef(kSunLightingUnits, "lighting units", TYPE_BOOL, 0, 0).Default(1),
                  spinner(kSunSizeMultiplier, "size_multiplier", TYPE_FLOAT, 1.0f, 0.0f, 1e9f, 108,
                          SPIN_AUTOSCALE),
                  ParamDef(kSunShadowSubdivs, "shadow_subdivs", TYPE_INT, A, 0)
                      .Default(3)
                      .Range(1, 1000)
                      .Spinner(EDITTYPE_INT, 110, 111, SPIN_AUTOSCALE),
                  spinner(kSunShadowBias, "shadow_bias", TYPE_FLOAT, 0.2f, -1e9f, 1e9f, 112,
                          SPIN_AUTOSCALE, EDITTYPE_UNIVERSE),
                  spinner(kSunPhotonEmitRadius, "photon_emit_radius", TYPE_WORLD, 50.0f, 0.0f, 1e9f,
                          114, SPIN_AUTOSCALE, EDITTYPE_UNIVERSE),
              });

// Holds the descriptor until prepareSunBlockDesc runs.
PreparedParamBlockDesc preparedDesc(blockDesc);

} // namespace

ParamBlockDesc2& sunBlockDesc() {
    return blockDesc;
}

void prepareSunBlockDesc() {
    preparedDesc.prepare();
}

} // namespace sky
