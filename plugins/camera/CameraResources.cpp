/*
 * Builds the library's resources in code: a string table with the rollout titles and list entries,
 * and four dialog templates. A RolloutLayout subclass lays out each rollout line by line. Each
 * builder puts a dotted label on the left and its control at x 56, moves the cursor down by the
 * line's height and returns the layout for chaining; done() then yields the template.
 * cameraResources builds everything on its first call and keeps it; cameraString looks strings up
 * and never returns null.
 */
#include "plugins/camera/CameraResources.h"

#include <string>

#include "plugins/common/PluginEntry.h"
#include "plugins/common/RolloutLayout.h"

namespace camera {

namespace {

using K = DialogControlKind;

// The camera's lines: a label with its run of dots on the left, the control on the right.
class Layout : public RolloutLayout {
public:
    using RolloutLayout::RolloutLayout;
    // An edit with its spinner.
    Layout& spinner(const char* text, int edit, int labelId = -1) {
        // A 36-wide edit at x 56; each such line advances by 15.
        label(text, labelId);
        editWithSpinner(edit, 56, 36);
        advance(15);
        return *this;
    }
    Layout& check(const char* text, int id, int labelId = -1) {
        label(text, labelId);
        // A 10 x 10 box on the cursor's row, on a shorter 13-unit line.
        add(id, K::CheckBox, "", 56, y(), 10, 10);
        advance(13);
        return *this;
    }
    // A check box with a spinner beside it on one line.
    Layout& checkSpinner(const char* text, int id, int edit) {
        label(text, -1);
        add(id, K::CheckBox, "", 56, y(), 10, 10);
        // The edit starts at 68, just right of the 10-wide box at 56, and is narrowed to 24 so
        // both fit on one line.
        editWithSpinner(edit, 68, 24);
        advance(15);
        return *this;
    }
    // A drop-down list; the rollout fills it with its parameter's entries.
    Layout& list(const char* text, int id) {
        label(text, -1);
        add(id, K::ComboBox, "", 56, y(), 46, 12);
        advance(15);
        return *this;
    }
    Layout& swatch(const char* text, int id) {
        label(text, -1);
        add(id, K::ColorSwatch, "", 56, y(), 46, 12);
        advance(15);
        return *this;
    }
    Layout& button(const char* text, int id) {
        // A button has no label: it spans from x 8, 94 wide, on a 17-unit line.
        add(id, K::Button, text, 8, y(), 94, 14);
        advance(17);
        return *this;
    }

private:
    void label(const char* text, int id) {
        // The label is id -1 unless a caller passes an id for other code to reach, such as
        // kTargetedLabel.
        add(id, K::Static, std::string(text) + " ....................", 4, y() + 2, 50, 8);
    }
};

DialogTemplate basicDialog() {
    // The control ids are the ones blockDesc binds; kGuessShiftButton has no parameter and is
    // handled by the dialog procedure.
    return Layout(326)
        .check("targeted", 1005, kTargetedLabel)
        .spinner("film gate (mm)", 1003)
        .spinner("focal length (mm)", 1009)
        .spinner("zoom factor", 1012)
        .spinner("distortion", 1015)
        .list("distortion type", 1055)
        .spinner("f-number", 1018)
        .spinner("target distance", 1021, kTargetDistanceLabel)
        .spinner("vertical shift", 1050)
        .button("Guess vertical shift", kGuessShiftButton)
        .check("specify focus", 1024)
        .spinner("focus distance", 1026)
        .check("exposure", 1029)
        .checkSpinner("vignetting", 1031, 1056)
        .list("type", 1034)
        .spinner("shutter speed (s^-1)", 1035, kShutterSpeedLabel)
        .spinner("shutter angle (deg)", 1038, kShutterAngleLabel)
        .spinner("shutter offset (deg)", 1047, kShutterOffsetLabel)
        .spinner("latency (s)", 1041, kLatencyLabel)
        .spinner("film speed (ISO)", 1044)
        .list("white balance", 1059)
        .swatch("custom balance", 1053)
        .done();
}

DialogTemplate bokehDialog() {
    // The blades check box (1057) and the blade-count edit (1055) share one line.
    return Layout(56)
        .checkSpinner("blades", 1057, 1055)
        .spinner("rotation (deg)", 1062)
        .spinner("center bias", 1059)
        .spinner("anisotropy", 1065)
        .done();
}

DialogTemplate samplingDialog() {
    return Layout(44)
        .check("depth-of-field", 1073)
        .check("motion blur", 1072)
        .spinner("subdivs", 1070)
        .done();
}

DialogTemplate miscDialog() {
    return Layout(86)
        .check("horizon line", 1077)
        .check("clipping", 1079)
        .spinner("near clipping range", 1081)
        .spinner("far clipping range", 1084)
        .spinner("near env plane", 1087)
        .spinner("far env range", 1090)
        .done();
}

} // namespace

const ModuleResources& cameraResources() {
    // String ids 1, 5, 6 and 9 are rollout titles. 2 to 4, 7 and 8, and 10 to 12 fill the block's
    // drop-down lists.
    static const ModuleResources resources(
        {
            {1, "Basic parameters"},
            {2, "Still cam"},
            {3, "Movie cam"},
            {4, "Video cam"},
            {5, "Bokeh effects"},
            {6, "Sampling"},
            {7, "Quadratic"},
            {8, "Cubic"},
            {9, "Miscellaneous"},
            {10, "Custom"},
            {11, "Neutral"},
            {12, "Daylight"},
        },
        {
            {kBasicDialog, basicDialog()},
            {kBokehDialog, bokehDialog()},
            {kSamplingDialog, samplingDialog()},
            {kMiscDialog, miscDialog()},
        });
    return resources;
}

const char* cameraString(int id) {
    // A null result from the loader becomes "", so callers always receive a string.
    const char* s = loadLibraryString(id);
    return s ? s : "";
}

} // namespace camera
