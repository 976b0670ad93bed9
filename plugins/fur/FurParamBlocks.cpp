/*
 * Defines the fur object's three static parameter-block descriptors and a lookup from block id to
 * descriptor. Each descriptor is built at static initialisation from the fur's class descriptor,
 * its block id (also its reference index), a rollout spec with its dialog resource, title and
 * dialog proc, and a list of ParamDef chains. Each chain gives a parameter's type, flags, default,
 * range and control ids. mapSwitch and mapSlot pair each map's on-switch check box with its texmap
 * button. readFurParams later relies on the ranges given here to hold values read from a scene.
 */
#include "plugins/fur/FurParamBlocks.h"

#include "plugins/fur/FurDialogProcs.h"
#include "plugins/fur/QuonFurClassDesc.h"

namespace fur {

namespace {

// The same construction and UI flags serve all three blocks.
constexpr int kBlockFlags = P_AUTO_CONSTRUCT | P_AUTO_UI;

// A map's on-switch (a check box) and its slot (a map button).
ParamDef mapSwitch(FurParam id, const char* name, int checkBox, int displayName) {
    // A map switch defaults to on, so a map put in its slot takes effect at once until the box is
    // cleared.
    return ParamDef(id, name, TYPE_BOOL, 0, displayName).Default(1).CheckBox(checkBox);
}
ParamDef mapSlot(FurParam id, const char* name, int button, int displayName) {
    // A slot has no default, so it stays empty until a map is assigned.
    return ParamDef(id, name, TYPE_TEXMAP, 0, displayName).MapButton(button);
}

// Block 0 holds the hair shape, distribution and placement. numKnots runs 2..100 and numSides
// 3..24. thickness and length start at 1e-6, so they stay positive once held. lengthVar,
// thicknessVar and gravityVar run 0..1, while directionVar reaches 1e6. distribution defaults to 1
// (per area) and placement to 0 (entire object). materialID and referenceFrame have no range, so
// readHeldInt returns them unchanged.
ParamBlockDesc2 paramsDesc(
    kParamsBlock, "QuonFurParams", 0, GetQuonFurDesc(), kBlockFlags, kParamsBlock,
    RolloutSpec{kParamsDialog, kParamsTitle, 0, 0, &theQuonFurDlgProc},
    {
        ParamDef(sourceNode, "sourceNode", TYPE_INODE, 0, 3).PickNode(1018),
        ParamDef(numSides, "numSides", TYPE_INT, 0, 5)
            .Default(3)
            .Range(3, 24)
            .Spinner(EDITTYPE_INT, 1008, 1009, 1.0f),
        ParamDef(numKnots, "numKnots", TYPE_INT, 0, 4)
            .Default(8)
            .Range(2, 100)
            .Spinner(EDITTYPE_INT, 1010, 1011, 1.0f),
        ParamDef(thickness, "thickness", TYPE_WORLD, P_ANIMATABLE, 6)
            .Default(0.2f)
            .Range(1e-6f, 1e6f)
            .Spinner(EDITTYPE_UNIVERSE, 1002, 1003, 0.1f),
        ParamDef(gravity, "gravity", TYPE_WORLD, P_ANIMATABLE, 7)
            .Default(-3.0f)
            .Range(-1e6f, 1e6f)
            .Spinner(EDITTYPE_UNIVERSE, 1006, 1007, SPIN_AUTOSCALE),
        ParamDef(bend, "bend", TYPE_FLOAT, P_ANIMATABLE, 29)
            .Default(1.0f)
            .Range(0.0f, 1e6f)
            .Spinner(EDITTYPE_FLOAT, 1038, 1039, SPIN_AUTOSCALE),
        ParamDef(length, "length", TYPE_WORLD, P_ANIMATABLE, 8)
            .Default(15.0f)
            .Range(1e-6f, 1e6f)
            .Spinner(EDITTYPE_UNIVERSE, 1000, 1001, SPIN_AUTOSCALE),
        ParamDef(flatNormals, "flatNormals", TYPE_BOOL, 0, 21).Default(1).CheckBox(1037),
        ParamDef(distribution, "distribution", TYPE_INT, 0, 10)
            .Default(1)
            .Range(0, 1)
            .Radio({1012, 1013}),
        ParamDef(perFace, "perFace", TYPE_INT, 0, 11)
            .Default(1)
            .Range(1, 1000000)
            .Spinner(EDITTYPE_INT, 1014, 1015, 1.0f),
        ParamDef(perArea, "perArea", TYPE_FLOAT, 0, 12)
            .Default(0.2f)
            .Range(1e-6f, 1e6f)
            .Spinner(EDITTYPE_FLOAT, 1016, 1017, SPIN_AUTOSCALE),
        ParamDef(lengthVar, "lengthVar", TYPE_FLOAT, P_ANIMATABLE, 9)
            .Default(0.2f)
            .Range(0.0f, 1.0f)
            .Spinner(EDITTYPE_FLOAT, 1004, 1005, 0.1f),
        ParamDef(thicknessVar, "thicknessVar", TYPE_FLOAT, P_ANIMATABLE, 13)
            .Default(0.2f)
            .Range(0.0f, 1.0f)
            .Spinner(EDITTYPE_FLOAT, 1019, 1020, 0.1f),
        ParamDef(gravityVar, "gravityVar", TYPE_FLOAT, P_ANIMATABLE, 14)
            .Default(0.2f)
            .Range(0.0f, 1.0f)
            .Spinner(EDITTYPE_FLOAT, 1023, 1024, 0.1f),
        ParamDef(directionVar, "directionVar", TYPE_FLOAT, P_ANIMATABLE, 15)
            .Default(0.2f)
            .Range(0.0f, 1e6f)
            .Spinner(EDITTYPE_FLOAT, 1021, 1022, 0.1f),
        ParamDef(placement, "placement", TYPE_INT, 0, 16)
            .Default(0)
            .Range(0, 2)
            .Radio({1025, 1026, 1027}),
        ParamDef(materialID, "materialID", TYPE_INT, 0, 17)
            .Default(1)
            .Spinner(EDITTYPE_INT, 1028, 1029, 1.0f),
        ParamDef(referenceFrame, "referenceFrame", TYPE_TIMEVALUE, 0, 18)
            .Default(0)
            .Spinner(EDITTYPE_TIME, 1030, 1031, SPIN_AUTOSCALE),
        ParamDef(generateWcoord, "generateWcoord", TYPE_BOOL, 0, 19).Default(1).CheckBox(1033),
        ParamDef(wChannel, "wChannel", TYPE_INT, 0, 20)
            .Default(1)
            .Range(1, 99)
            .Spinner(EDITTYPE_INT, 1034, 1035, 1.0f),
    });

// Block 1 has no dialog proc of its own. Its map_base_chan range of 0..99 matches the 100 channels
// that readFurParams accepts.
ParamBlockDesc2
    mapsDesc(kMapsBlock, "QuonFurMaps", 0, GetQuonFurDesc(), kBlockFlags, kMapsBlock,
             RolloutSpec{kMapsDialog, kMapsTitle, 0, 0, nullptr},
             {
                 mapSwitch(map_length_on, "map_length_on", 1038, 23),
                 mapSlot(map_length, "map_length", 1039, 24),
                 ParamDef(map_base_chan, "map_base_chan", TYPE_INT, 0, 32)
                     .Default(1)
                     .Range(0, 99)
                     .Spinner(EDITTYPE_INT, 1046, 1047, SPIN_AUTOSCALE),
                 mapSwitch(map_direction_on, "map_direction_on", 1040, 25),
                 mapSlot(map_direction, "map_direction", 1041, 26),
                 mapSwitch(map_initialDirection_on, "map_initialDirection_on", 1052, 41),
                 mapSlot(map_initialDirection, "map_initialDirection", 1053, 42),
                 mapSwitch(map_bend_on, "map_bend_on", 1042, 27),
                 mapSlot(map_bend, "map_bend", 1043, 28),
                 mapSwitch(map_gravity_on, "map_gravity_on", 1044, 30),
                 mapSlot(map_gravity, "map_gravity", 1045, 31),
                 mapSwitch(map_density_on, "map_density_on", 1048, 33),
                 mapSlot(map_density, "map_density", 1049, 34),
                 mapSwitch(map_thickness_on, "map_thickness_on", 1050, 35),
                 mapSlot(map_thickness, "map_thickness", 1051, 36),
             });

// Block 2 sets the viewport preview: on by default, at most 1000 hairs and at least 1, rebuilt on
// time changes unless automatic update is cleared.
ParamBlockDesc2 displayDesc(
    kDisplayBlock, "QuonFurDisplay", 0, GetQuonFurDesc(), kBlockFlags, kDisplayBlock,
    RolloutSpec{kDisplayDialog, kDisplayTitle, 0, 0, &theQuonFurDlgProc_Viewport},
    {
        ParamDef(viewport_preview, "viewport_preview", TYPE_BOOL, 0, 38).Default(1).CheckBox(1048),
        ParamDef(viewport_maxHairs, "viewport_maxHairs", TYPE_INT, 0, 39)
            .Default(1000)
            .Range(1, 100000000)
            .Spinner(EDITTYPE_INT, 1050, 1051, SPIN_AUTOSCALE),
        ParamDef(viewport_autoUpdate, "viewport_autoUpdate", TYPE_BOOL, 0, 40)
            .Default(1)
            .CheckBox(1049),
    });

} // namespace

// Block ids equal the FurBlock values, so a reference index can be passed straight in.
ParamBlockDesc2* furBlockDesc(int block) {
    switch (block) {
    case kParamsBlock:
        return &paramsDesc;
    case kMapsBlock:
        return &mapsDesc;
    case kDisplayBlock:
        return &displayDesc;
    default:
        // Any other id yields nullptr, which callers must check before use.
        return nullptr;
    }
}

} // namespace fur
