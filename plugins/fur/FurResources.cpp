#include "plugins/fur/FurResources.h"

#include <initializer_list>
#include <utility>

#include "plugins/common/PluginEntry.h"
#include "plugins/fur/FurParamBlocks.h"

namespace fur {

namespace {

using K = DialogControlKind;

// Lays controls out top to bottom in a rollout 108 units wide.
class Layout {
public:
    explicit Layout(int height) {
        d_.width = 108;
        d_.height = height;
        d_.font = "MS Sans Serif";
        d_.fontSize = 8;
    }
    Layout& label(const char* text, int id = -1, bool disabled = false) {
        add(id, K::Static, text, 4, y_, 100, 8, disabled);
        y_ += 10;
        return *this;
    }
    // A right-aligned label with an edit and its spinner to the right, on one line.
    Layout& spinner(const char* text, int edit, int labelId = -1, bool disabled = false) {
        add(labelId, K::Static, text, 4, y_ + 2, 50, 8, disabled);
        add(edit, K::Edit, "", 56, y_, 36, 12, disabled);
        add(edit + 1, K::Spinner, "", 93, y_, 8, 12, disabled);
        y_ += 15;
        return *this;
    }
    Layout& control(int id, K kind, const char* text, int height = 10) {
        add(id, kind, text, 8, y_, 94, height, false);
        y_ += height + 3;
        return *this;
    }
    // A radio button followed on its line by a spinner.
    Layout& radioSpinner(int radio, const char* text, int edit) {
        add(radio, K::Radio, text, 8, y_, 46, 10, false);
        add(edit, K::Edit, "", 56, y_, 36, 12, false);
        add(edit + 1, K::Spinner, "", 93, y_, 8, 12, false);
        y_ += 15;
        return *this;
    }
    Layout& group(const char* text) {
        y_ += 4;
        add(-1, K::GroupBox, text, 2, y_, 104, 8, false);
        y_ += 10;
        return *this;
    }
    Layout& mapSlot(int check, const char* text) {
        control(check, K::CheckBox, text);
        return control(check + 1, K::CustomButton, "None", 12);
    }
    DialogTemplate done() const { return d_; }

private:
    void add(int id, K kind, const char* text, int x, int y, int w, int h, bool disabled) {
        DialogControl c;
        c.id = id;
        c.kind = kind;
        c.text = text;
        c.disabled = disabled;
        c.x = x;
        c.y = y;
        c.w = w;
        c.h = h;
        d_.controls.push_back(std::move(c));
    }

    DialogTemplate d_;
    int y_ = 4;
};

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
    return resources;
}

const char* furString(int id) {
    const char* s = loadLibraryString(id);
    return s ? s : "";
}

} // namespace fur
