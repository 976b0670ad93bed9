/*
 * Builds the fur library's resources. A chained layout helper places each rollout control line by
 * line, and three functions use it to lay out the Parameters, Maps and Viewport display rollouts.
 * One static table pairs those dialogs with the string table of descriptions, titles and parameter
 * names. furString reads entries back, giving "" when loading fails.
 */
#include "plugins/fur/FurResources.h"

#include "plugins/common/PluginEntry.h"
#include "plugins/common/RolloutLayout.h"
#include "plugins/fur/FurParamBlocks.h"

namespace fur {

namespace {

using K = DialogControlKind;

// The fur's lines: labels across the rollout, right-aligned labels before their spinners.
class Layout : public RolloutLayout {
public:
    using RolloutLayout::RolloutLayout;
    // A label 8 high at the left edge across 100 units; the next line starts 10 below.
    Layout& label(const char* text, int id = -1, bool disabled = false) {
        add(id, K::Static, text, 4, y(), 100, 8, disabled);
        advance(10);
        return *this;
    }
    // A right-aligned label with an edit and its spinner to the right, on one line.
    Layout& spinner(const char* text, int edit, int labelId = -1, bool disabled = false) {
        // The label is 50 wide, ending at 54, and sits 2 below the line's top; the edit starts at
        // 56, so a 2-unit gap separates them.
        add(labelId, K::Static, text, 4, y() + 2, 50, 8, disabled);
        // The same disabled flag greys the label, the edit and its spinner together.
        editWithSpinner(edit, 56, 36, disabled);
        advance(15);
        return *this;
    }
    // Indented to 8 and 94 wide, so it ends at 102 inside the group boxes; the next line starts 3
    // below its height, e.g. 13 for the default 10.
    Layout& control(int id, K kind, const char* text, int height = 10) {
        add(id, kind, text, 8, y(), 94, height);
        advance(height + 3);
        return *this;
    }
    // A radio button followed on its line by a spinner.
    Layout& radioSpinner(int radio, const char* text, int edit) {
        // The radio is 46 wide, ending at 54, so its spinner lines up with the spinner column of
        // the plain spinner lines.
        add(radio, K::Radio, text, 8, y(), 46, 10);
        editWithSpinner(edit, 56, 36);
        advance(15);
        return *this;
    }
    // Each group adds 4 of space above itself; its box is 104 wide from 2 and 8 high, and the
    // controls below it follow 10 further down.
    Layout& group(const char* text) {
        advance(4);
        add(-1, K::GroupBox, text, 2, y(), 104, 8);
        advance(10);
        return *this;
    }
    // Uses two ids, the check box at check and its button at check + 1. So 1040 also takes 1041,
    // and slots given ids 2 apart never collide. One slot takes 13 + 15 = 28 units of height.
    Layout& mapSlot(int check, const char* text) {
        control(check, K::CheckBox, text);
        return control(check + 1, K::CustomButton, "None", 12);
    }
};

// "Sides" is created disabled; "Ref. frame" and "Channel" label their spinners with named ids so
// their enabling can change later.
DialogTemplate paramsDialog() {
    return Layout(352)
        .label("Source object:")
        .control(1018, K::CustomButton, "Source object", 12)
        .spinner("Length", 1000)
        .spinner("Thickness", 1002)
        .spinner("Gravity", 1006)
        .spinner("Bend", 1038)
        .group("Geometric detail")
        .spinner("Sides", 1008, -1, true)
        .spinner("Knots", 1010)
        .control(1037, K::CheckBox, "Flat normals")
        .group("Variation")
        .spinner("Direction var", 1021)
        .spinner("Length var", 1004)
        .spinner("Thickness var", 1019)
        .spinner("Gravity var", 1023)
        .group("Distribution")
        .radioSpinner(1012, "Per face", 1014)
        .radioSpinner(1013, "Per area", 1016)
        .spinner("Ref. frame", 1030, kRefFrameLabel)
        .group("Placement")
        .control(1025, K::Radio, "Entire object")
        .control(1026, K::Radio, "Selected faces")
        .radioSpinner(1027, "Material ID", 1028)
        .group("Mapping")
        .control(1033, K::CheckBox, "Generate W-coordinate")
        .spinner("Channel", 1034, kChannelLabel)
        .done();
}

// The ids here belong to this dialog alone: 1038 and 1048 to 1050 reappear in the other dialogs
// for other controls.
DialogTemplate mapsDialog() {
    return Layout(208)
        .spinner("Base map chan", 1046)
        .mapSlot(1040, "Bend direction map (RGB)")
        .mapSlot(1052, "Initial direction map (RGB)")
        .mapSlot(1038, "Length map (mono)")
        .mapSlot(1050, "Thickness map (mono)")
        .mapSlot(1044, "Gravity map (mono)")
        .mapSlot(1042, "Bend map (mono)")
        .mapSlot(1048, "Density map (mono)")
        .done();
}

DialogTemplate displayDialog() {
    return Layout(62)
        .control(1048, K::CheckBox, "Preview in viewport")
        .spinner("Max. hairs", 1050)
        .control(1049, K::CheckBox, "Automatic update")
        .control(kManualUpdateButton, K::Button, "Manual update", 12)
        .done();
}

} // namespace

// Built once, on the first call, as a function-local static; every later call returns the same
// object. The class descriptor's constructor makes that first call.
const ModuleResources& furResources() {
    static const ModuleResources resources(
        {
            {1, "Fur plug-in for Quon"},
            {2, "Parameters"},
            {3, "sourceNode"},
            {4, "numKnots"},
            {5, "numSides"},
            {6, "radius"},
            {7, "gravity"},
            {8, "length"},
            {9, "lengthVar"},
            {10, "distribution"},
            {11, "perFace"},
            {12, "perArea"},
            {13, "thicknessVar"},
            {14, "gravityVar"},
            {15, "directionVar"},
            {16, "placement"},
            {17, "materialID"},
            {18, "referenceFrame"},
            {19, "generateWcoord"},
            {20, "wChannel"},
            {21, "flatNormals"},
            {22, "Maps"},
            {23, "map_length_on"},
            {24, "map_length"},
            {25, "map_direction_on"},
            {26, "map_direction"},
            {27, "map_bend_on"},
            {28, "map_bend"},
            {29, "bend"},
            {30, "map_gravity_on"},
            {31, "map_gravity"},
            {32, "map_base_chan"},
            {33, "map_density_on"},
            {34, "map_density"},
            {35, "map_thickness_on"},
            {36, "map_thickness"},
            {37, "Viewport display"},
            {38, "viewport_preview"},
            {39, "iewport_maxHairs"},
            {40, "viewport_autoUpdate"},
            {41, "map_initialDirection_on"},
            {42, "map_initialDirection"},
        },
        {
            {kParamsDialog, paramsDialog()},
            {kMapsDialog, mapsDialog()},
            {kDisplayDialog, displayDialog()},
        });
    // String ids run from 1 to 42 without gaps, and the dialogs are keyed by the three rollout
    // constants.
    return resources;
}

const char* furString(int id) {
    // A null result, when the string cannot be loaded, becomes "" so callers can always use the
    // pointer.
    const char* s = loadLibraryString(id);
    return s ? s : "";
}

} // namespace fur
