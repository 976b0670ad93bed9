/*
 * Declares the camera's parameter block as static data: each parameter's type, animatability,
 * default, range, editing control and rollout map. The descriptor is wrapped for preparation,
 * which runs only when prepareCameraBlockDesc is called. cameraRollout pairs each map with its
 * dialog and title, and only map 0 gets a user dialog procedure. The white-balance colours sit
 * beside it in a small table.
 */
#include "plugins/camera/CameraParamBlock.h"

#include "plugins/camera/CameraClassDesc.h"
#include "plugins/camera/CameraDlgProc.h"
#include "plugins/camera/CameraResources.h"
#include "plugins/camera/CameraSource.h"
#include "plugins/common/ParamBlockPreparation.h"

namespace camera {

namespace {

using namespace QUtils;

// The edit control is `edit` and its spinner is edit + 1. A universe spinner makes the parameter
// TYPE_WORLD; any other kind makes it TYPE_FLOAT.
ParamDef floatSpin(int id, const char* name, int flags, float def, float lo, float hi, int edit,
                   EditSpinnerType kind = EDITTYPE_FLOAT, float step = SPIN_AUTOSCALE) {
    return ParamDef(ParamID(id), name, kind == EDITTYPE_UNIVERSE ? TYPE_WORLD : TYPE_FLOAT, flags,
                    0)
        .Default(def)
        .Range(lo, hi)
        .Spinner(kind, edit, edit + 1, step);
}
// Always animatable, with no range limit.
ParamDef worldSpin(int id, const char* name, float def, int edit) {
    return ParamDef(ParamID(id), name, TYPE_WORLD, P_ANIMATABLE, 0)
        .Default(def)
        .Spinner(EDITTYPE_UNIVERSE, edit, edit + 1, SPIN_AUTOSCALE);
}
ParamDef check(int id, const char* name, int flags, int def, int box) {
    return ParamDef(ParamID(id), name, TYPE_BOOL, flags, 0).Default(def).CheckBox(box);
}
// Has no control in any rollout, so only code sets it.
ParamDef hiddenBool(int id, const char* name, int flags, int def) {
    return ParamDef(ParamID(id), name, TYPE_BOOL, flags, 0).Default(def);
}

constexpr int A = P_ANIMATABLE;
// The rollouts after the basic one (map 0).
constexpr MapID kBokehMap = 1, kSamplingMap = 2, kMiscMap = 3;

// Control ids must match the dialogs CameraResources.cpp builds, with each spinner at edit + 1. An
// id needs to be unique only within one map's dialog: 1055 is the distortion-type list on map 0
// and the blade-count edit on the bokeh map. The combo entries are string ids of the library's
// table: 7 and 8 for distortion type, 2 to 4 for camera type, 10 to 12 for white balance. The
// specify_focus, use_blades and clip_on check boxes enable the controls of the parameters listed
// with them.
ParamBlockDesc2 blockDesc(
    kCameraBlockId, "QuonPhysicalCamera Parameters", 0, GetCameraDesc(), P_AUTO_CONSTRUCT, 0,
    {
        check(kCameraTargeted, "targeted", 0, 1, 1005),
        ParamDef(kCameraFilmWidth, "film_width", TYPE_WORLD, A, 0)
            .Default(36.0f)
            .Range(0.0f, 1e9f)
            .Spinner(EDITTYPE_FLOAT, 1003, 1004, SPIN_AUTOSCALE),
        ParamDef(kCameraFocalLength, "focal_length", TYPE_WORLD, A, 0)
            .Default(40.0f)
            .Range(1e-6f, 1e9f)
            .Spinner(EDITTYPE_FLOAT, 1009, 1010, SPIN_AUTOSCALE),
        floatSpin(kCameraZoomFactor, "zoom_factor", A, 1.0f, 1e-6f, 1e9f, 1012),
        floatSpin(kCameraDistortion, "distortion", A, 0.0f, -1e6f, 1e6f, 1015),
        ParamDef(kCameraDistortionType, "distortion_type", TYPE_INT, 0, 0)
            .Default(0)
            .ComboBox(1055, {7, 8}),
        floatSpin(kCameraFNumber, "f_number", A, 8.0f, 0.01f, 1e9f, 1018),
        floatSpin(kCameraTargetDistance, "target_distance", A, 200.0f, 1e-6f, 1e9f, 1021,
                  EDITTYPE_UNIVERSE),
        floatSpin(kCameraLensShift, "lens_shift", A, 0.0f, -1e9f, 1e9f, 1050),
        hiddenBool(kCameraLensShiftAuto, "lens_shift_auto", A, 0),
        check(kCameraSpecifyFocus, "specify_focus", A, 0, 1024).EnableCtrls({kCameraFocusDistance}),
        floatSpin(kCameraFocusDistance, "focus_distance", A, 200.0f, 1e-6f, 1e9f, 1026,
                  EDITTYPE_UNIVERSE),
        ParamDef(kCameraDofDisplayThresh, "dof_display_thresh", TYPE_FLOAT, A, 0)
            .Default(0.001f)
            .Range(1e-9f, 1e9f),
        check(kCameraExposure, "exposure", 0, 1, 1029),
        check(kCameraVignetting, "vignetting", 0, 1, 1031),
        floatSpin(kCameraVignettingAmount, "vignetting_amount", A, 1.0f, 0.0f, 1e9f, 1056),
        ParamDef(kCameraType, "type", TYPE_INT, 0, 0)
            .Default(0)
            .Range(0, 3)
            .ComboBox(1034, {2, 3, 4}),
        floatSpin(kCameraShutterSpeed, "shutter_speed", A, 200.0f, -1e9f, 1e9f, 1035),
        floatSpin(kCameraShutterAngle, "shutter_angle", A, 180.0f, 0.0f, 360.0f, 1038),
        floatSpin(kCameraShutterOffset, "shutter_offset", A, 0.0f, -360.0f, 360.0f, 1047),
        floatSpin(kCameraLatency, "latency", A, 0.0f, -1e9f, 1e9f, 1041),
        floatSpin(kCameraISO, "ISO", A, 100.0f, -1e9f, 1e9f, 1044),
        hiddenBool(kCameraSystemLightingUnits, "systemLightingUnits", 0, 1),
        ParamDef(kCameraWhiteBalance, "whiteBalance", TYPE_RGBA, A, 0)
            .Default(Color(1.0f, 1.0f, 1.0f))
            .UI(TYPE_COLORSWATCH, {1053}),
        ParamDef(kCameraWhiteBalancePreset, "whiteBalance_preset", TYPE_INT, 0, 0)
            .Default(0)
            .Range(0, 2)
            .ComboBox(1059, {10, 11, 12}),
        check(kCameraUseBlades, "use_blades", 0, 0, 1057)
            .EnableCtrls({kCameraBladesNumber})
            .Map(kBokehMap),
        ParamDef(kCameraBladesNumber, "blades_number", TYPE_INT, 0, 0)
            .Default(5)
            .Range(2, 20)
            .Spinner(EDITTYPE_INT, 1055, 1056, 1.0f)
            .Map(kBokehMap),
        floatSpin(kCameraBladesRotation, "blades_rotation", A, 0.0f, -1e6f, 1e6f, 1062,
                  EDITTYPE_FLOAT, 1.0f)
            .Map(kBokehMap),
        floatSpin(kCameraCenterBias, "center_bias", A, 0.0f, -100.0f, 100.0f, 1059, EDITTYPE_FLOAT,
                  0.1f)
            .Map(kBokehMap),
        floatSpin(kCameraAnisotropy, "anisotropy", A, 0.0f, -0.9999f, 0.9999f, 1065, EDITTYPE_FLOAT,
                  0.1f)
            .Map(kBokehMap),
        check(kCameraUseDof, "use_dof", 0, 0, 1073).Map(kSamplingMap),
        check(kCameraUseMoblur, "use_moblur", 0, 0, 1072).Map(kSamplingMap),
        ParamDef(kCameraSubdivs, "subdivs", TYPE_INT, 0, 0)
            .Default(6)
            .Spinner(EDITTYPE_INT, 1070, 1071, 1.0f)
            .Map(kSamplingMap),
        check(kCameraClipOn, "clip_on", A, 0, 1079)
            .EnableCtrls({kCameraClipNear, kCameraClipFar})
            .Map(kMiscMap),
        worldSpin(kCameraClipNear, "clip_near", 0.0f, 1081).Map(kMiscMap),
        worldSpin(kCameraClipFar, "clip_far", 1000.0f, 1084).Map(kMiscMap),
        worldSpin(kCameraEnvironmentNear, "environment_near", 0.0f, 1087).Map(kMiscMap),
        worldSpin(kCameraEnvironmentFar, "environment_far", 1000.0f, 1090).Map(kMiscMap),
        check(kCameraHorizonOn, "horizon_on", A, 0, 1077).Map(kMiscMap),
        hiddenBool(kCameraLegacyISO, "legacy_ISO", 0, 0),
    });

// Preparation is deferred: it runs when prepareCameraBlockDesc is called, not at static
// construction.
PreparedParamBlockDesc preparedDesc(blockDesc);

} // namespace

ParamBlockDesc2& cameraBlockDesc() {
    return blockDesc;
}

void prepareCameraBlockDesc() {
    preparedDesc.prepare();
}

CameraRollout cameraRollout(int map) {
    // Every map outside 0 to 2, negative ones included, gets the miscellaneous rollout.
    switch (map) {
    case 0:
        return {kBasicDialog, kBasicTitle, &theQuonCameraDlgProc};
    case 1:
        return {kBokehDialog, kBokehTitle, nullptr};
    case 2:
        return {kSamplingDialog, kSamplingTitle, nullptr};
    default:
        return {kMiscDialog, kMiscTitle, nullptr};
    }
}

bool whiteBalancePreset(int i, Color& out) {
    // Index i matches list entry i of the white-balance combo (strings 10 to 12). Custom and
    // Neutral are both white.
    static const Color presets[kNumWhiteBalancePresets] = {
        Color(1.0f, 1.0f, 1.0f), Color(1.0f, 1.0f, 1.0f), Color(0.75f, 0.8863636f, 1.0f)};
    // Out of range, `out` is left unchanged.
    if (i < 0 || i >= kNumWhiteBalancePresets)
        return false;
    out = presets[i];
    return true;
}

} // namespace camera
