// The fur's three parameter blocks against their tables: ids, names, types, defaults, ranges,
// animation, controls and display names, and the rollouts they are shown in.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plugins/fur/FurDialogProcs.h"
#include "plugins/fur/FurParamBlocks.h"
#include "plugins/fur/FurResources.h"
#include "plugins/fur/QuonFurClassDesc.h"
#include "standins/host/ParamBlockDesc2.h"
#include "tests/plugins/fur/FurTestSupport.h"

namespace {

// Marks a spinner whose scale the test expects to be stored as -1; it is compared as is with
// EXPECT_FLOAT_EQ.
constexpr float AUTO = -1.0f;
// Marks a parameter with no range. It is detected with std::isnan, since NaN never compares equal.
constexpr float NONE = NAN;

// One expected parameter definition. A table lists rows in descriptor order, not id order; for
// example, bend (25) comes after gravity (4).
struct Row {
    int id;
    const char* name;
    ParamType2 type;
    bool animatable;
    float def;    // the default (0 for none)
    float lo, hi; // NONE: no range
    ControlType2 control;
    EditSpinnerType spin;
    // The dialog control ids: one for a check box or a button, an edit and spinner pair for a
    // spinner, and one for each radio button.
    std::vector<int> ids;
    float scale; // spinners only
    // A string index into the module's strings; furString must return displayText for it.
    int displayName;
    const char* displayText;
};

// clang-format off
const std::vector<Row> kParams = {
    {0,  "sourceNode",     TYPE_INODE,     false, 0,    NONE,  NONE, TYPE_PICKNODEBUTTON, EDITTYPE_NONE,     {1018},             0,    3,  "sourceNode"},
    {1,  "numSides",       TYPE_INT,       false, 3,    3,     24,   TYPE_SPINNER,        EDITTYPE_INT,      {1008, 1009},       1,    5,  "numSides"},
    {2,  "numKnots",       TYPE_INT,       false, 8,    2,     100,  TYPE_SPINNER,        EDITTYPE_INT,      {1010, 1011},       1,    4,  "numKnots"},
    {3,  "thickness",      TYPE_WORLD,     true,  0.2f, 1e-6f, 1e6f, TYPE_SPINNER,        EDITTYPE_UNIVERSE, {1002, 1003},       0.1f, 6,  "radius"},
    {4,  "gravity",        TYPE_WORLD,     true,  -3,   -1e6f, 1e6f, TYPE_SPINNER,        EDITTYPE_UNIVERSE, {1006, 1007},       AUTO, 7,  "gravity"},
    {25, "bend",           TYPE_FLOAT,     true,  1,    0,     1e6f, TYPE_SPINNER,        EDITTYPE_FLOAT,    {1038, 1039},       AUTO, 29, "bend"},
    {5,  "length",         TYPE_WORLD,     true,  15,   1e-6f, 1e6f, TYPE_SPINNER,        EDITTYPE_UNIVERSE, {1000, 1001},       AUTO, 8,  "length"},
    {18, "flatNormals",    TYPE_BOOL,      false, 1,    NONE,  NONE, TYPE_SINGLECHEKBOX,  EDITTYPE_NONE,     {1037},             0,    21, "flatNormals"},
    {7,  "distribution",   TYPE_INT,       false, 1,    0,     1,    TYPE_RADIO,          EDITTYPE_NONE,     {1012, 1013},       0,    10, "distribution"},
    {8,  "perFace",        TYPE_INT,       false, 1,    1,     1e6f, TYPE_SPINNER,        EDITTYPE_INT,      {1014, 1015},       1,    11, "perFace"},
    {9,  "perArea",        TYPE_FLOAT,     false, 0.2f, 1e-6f, 1e6f, TYPE_SPINNER,        EDITTYPE_FLOAT,    {1016, 1017},       AUTO, 12, "perArea"},
    {6,  "lengthVar",      TYPE_FLOAT,     true,  0.2f, 0,     1,    TYPE_SPINNER,        EDITTYPE_FLOAT,    {1004, 1005},       0.1f, 9,  "lengthVar"},
    {10, "thicknessVar",   TYPE_FLOAT,     true,  0.2f, 0,     1,    TYPE_SPINNER,        EDITTYPE_FLOAT,    {1019, 1020},       0.1f, 13, "thicknessVar"},
    {11, "gravityVar",     TYPE_FLOAT,     true,  0.2f, 0,     1,    TYPE_SPINNER,        EDITTYPE_FLOAT,    {1023, 1024},       0.1f, 14, "gravityVar"},
    {12, "directionVar",   TYPE_FLOAT,     true,  0.2f, 0,     1e6f, TYPE_SPINNER,        EDITTYPE_FLOAT,    {1021, 1022},       0.1f, 15, "directionVar"},
    {13, "placement",      TYPE_INT,       false, 0,    0,     2,    TYPE_RADIO,          EDITTYPE_NONE,     {1025, 1026, 1027}, 0,    16, "placement"},
    {14, "materialID",     TYPE_INT,       false, 1,    NONE,  NONE, TYPE_SPINNER,        EDITTYPE_INT,      {1028, 1029},       1,    17, "materialID"},
    {15, "referenceFrame", TYPE_TIMEVALUE, false, 0,    NONE,  NONE, TYPE_SPINNER,        EDITTYPE_TIME,     {1030, 1031},       AUTO, 18, "referenceFrame"},
    {16, "generateWcoord", TYPE_BOOL,      false, 1,    NONE,  NONE, TYPE_SINGLECHEKBOX,  EDITTYPE_NONE,     {1033},             0,    19, "generateWcoord"},
    {17, "wChannel",       TYPE_INT,       false, 1,    1,     99,   TYPE_SPINNER,        EDITTYPE_INT,      {1034, 1035},       1,    20, "wChannel"},
};
// clang-format on

// clang-format off
Row onSwitch(int id, const char* name, int box, int dn) {
    // A boolean check box that defaults to on, whose display text is its internal name.
    return {id, name, TYPE_BOOL, false, 1, NONE, NONE, TYPE_SINGLECHEKBOX, EDITTYPE_NONE, {box}, 0, dn, name};
}
// A texmap slot with a button. Its 0 default is skipped by the test, and it has no range.
Row slot(int id, const char* name, int button, int dn) {
    return {id, name, TYPE_TEXMAP, false, 0, NONE, NONE, TYPE_TEXMAPBUTTON, EDITTYPE_NONE, {button}, 0, dn, name};
}

// Each map's on-switch is followed by its slot. The base channel spinner sits after the length
// pair.
const std::vector<Row> kMaps = {
    onSwitch(19, "map_length_on", 1038, 23),
    slot(20, "map_length", 1039, 24),
    {28, "map_base_chan", TYPE_INT, false, 1, 0, 99, TYPE_SPINNER, EDITTYPE_INT, {1046, 1047}, AUTO, 32, "map_base_chan"},
    onSwitch(21, "map_direction_on", 1040, 25),
    slot(22, "map_direction", 1041, 26),
    onSwitch(36, "map_initialDirection_on", 1052, 41),
    slot(37, "map_initialDirection", 1053, 42),
    onSwitch(23, "map_bend_on", 1042, 27),
    slot(24, "map_bend", 1043, 28),
    onSwitch(26, "map_gravity_on", 1044, 30),
    slot(27, "map_gravity", 1045, 31),
    onSwitch(29, "map_density_on", 1048, 33),
    slot(30, "map_density", 1049, 34),
    onSwitch(31, "map_thickness_on", 1050, 35),
    slot(32, "map_thickness", 1051, 36),
};
// clang-format on

// clang-format off
const std::vector<Row> kDisplay = {
    {33, "viewport_preview",    TYPE_BOOL, false, 1,    NONE, NONE,      TYPE_SINGLECHEKBOX, EDITTYPE_NONE, {1048},       0,    38, "viewport_preview"},
    {34, "viewport_maxHairs",   TYPE_INT,  false, 1000, 1,    100000000, TYPE_SPINNER,       EDITTYPE_INT,  {1050, 1051}, AUTO, 39, "iewport_maxHairs"},
    {35, "viewport_autoUpdate", TYPE_BOOL, false, 1,    NONE, NONE,      TYPE_SINGLECHEKBOX, EDITTYPE_NONE, {1049},       0,    40, "viewport_autoUpdate"},
};
// clang-format on

struct BlockRow {
    int id;
    const char* name;
    // dialog is the resource id of the rollout's template; title is the string index of its
    // caption.
    int dialog, title;
    const char* titleText;
    // The expected dialog proc. Maps has none, so the test expects null.
    ParamMap2UserDlgProc* proc;
    const std::vector<Row>* params;
};

// Each block's id is also its reference index and its position in the descriptor's list.
const BlockRow kBlocks[] = {
    {0, "QuonFurParams", 101, 2, "Parameters", &theQuonFurDlgProc, &kParams},
    {1, "QuonFurMaps", 102, 22, "Maps", nullptr, &kMaps},
    {2, "QuonFurDisplay", 103, 37, "Viewport display", &theQuonFurDlgProc_Viewport, &kDisplay},
};

TEST(FurParamBlocks, DescriptorsFollowTheTables) {
    // Called before any descriptor or string is read.
    furtest::enterFurLibrary();
    EXPECT_EQ(GetQuonFurDesc()->NumParamBlockDescs(), 3);
    for (const BlockRow& b : kBlocks) {
        SCOPED_TRACE(b.name);
        ParamBlockDesc2* d = fur::furBlockDesc(b.id);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(GetQuonFurDesc()->GetParamBlockDesc(b.id), d) << "registered in block order";
        EXPECT_EQ(d->ID, b.id);
        EXPECT_EQ(d->int_name, b.name);
        EXPECT_EQ(d->ref, b.id);
        // The block flags are compared as the raw value 6.
        EXPECT_EQ(d->flags, 6);
        EXPECT_EQ(d->cd, GetQuonFurDesc());
        EXPECT_EQ(d->rollout.dialog, b.dialog);
        EXPECT_EQ(d->rollout.title, b.title);
        EXPECT_STREQ(fur::furString(b.title), b.titleText);
        EXPECT_EQ(d->rollout.dlg_proc, b.proc);
        // ASSERT stops this block before the loop below could read past the descriptor's params.
        ASSERT_EQ(d->Count(), int(b.params->size()));
        for (size_t i = 0; i < b.params->size(); ++i) {
            const Row& r = (*b.params)[i];
            SCOPED_TRACE(r.name);
            const ParamDef& p = d->paramdefs[i];
            // Compared at position i, so reordering a table or the descriptor fails here even when
            // the ids still match.
            EXPECT_EQ(p.ID, r.id) << "descriptor order";
            EXPECT_EQ(p.int_name, r.name);
            EXPECT_EQ(p.type, r.type);
            EXPECT_EQ((p.flags & P_ANIMATABLE) != 0, r.animatable);
            // The default sits in a different union member by type: int, bool and time in .i, and
            // world and float in .f. Node and texmap defaults are not checked.
            if (r.type == TYPE_INT || r.type == TYPE_BOOL || r.type == TYPE_TIMEVALUE) {
                EXPECT_EQ(p.def.i, int(r.def));
            } else if (r.type != TYPE_INODE && r.type != TYPE_TEXMAP) {
                EXPECT_FLOAT_EQ(p.def.f, r.def);
            }
            // A NaN in lo means the descriptor must declare no range.
            EXPECT_EQ(p.has_range, !std::isnan(r.lo));
            if (p.has_range) {
                EXPECT_FLOAT_EQ(p.range_low, r.lo);
                EXPECT_FLOAT_EQ(p.range_high, r.hi);
            }
            EXPECT_EQ(p.ctrl_type, r.control);
            EXPECT_EQ(p.spin_type, r.spin);
            EXPECT_EQ(p.ctrl_IDs, r.ids);
            // Scale is checked only for spinners; other rows carry 0, which is not compared.
            if (r.control == TYPE_SPINNER) {
                EXPECT_FLOAT_EQ(p.spin_scale, r.scale);
            }
            EXPECT_EQ(p.local_name, r.displayName);
            EXPECT_STREQ(fur::furString(r.displayName), r.displayText);
        }
    }
    // Asking for block 3, past the three blocks, gives null.
    EXPECT_EQ(fur::furBlockDesc(3), nullptr);
    EXPECT_STREQ(fur::furString(1), "Fur plug-in for Quon");
}

// The dialogs of the rollouts: every control named with its kind and text.
struct ControlRow {
    // A control expected in one dialog. Ids are looked up within that dialog only, because 1048,
    // 1050 and 1052 occur in both 102 and 103.
    int dialog;
    int id;
    DialogControlKind kind;
    const char* text;
    bool disabled;
};

TEST(FurParamBlocks, RolloutDialogs) {
    using K = DialogControlKind;
    const ControlRow rows[] = {
        {101, 1018, K::CustomButton, "Source object", false},
        {101, 1008, K::Edit, "", true},
        {101, 1009, K::Spinner, "", true},
        {101, 1037, K::CheckBox, "Flat normals", false},
        {101, 1012, K::Radio, "Per face", false},
        {101, 1013, K::Radio, "Per area", false},
        {101, 1032, K::Static, "Ref. frame", false},
        {101, 1025, K::Radio, "Entire object", false},
        {101, 1026, K::Radio, "Selected faces", false},
        {101, 1027, K::Radio, "Material ID", false},
        {101, 1033, K::CheckBox, "Generate W-coordinate", false},
        {101, 1036, K::Static, "Channel", false},
        {102, 1046, K::Edit, "", false},
        {102, 1040, K::CheckBox, "Bend direction map (RGB)", false},
        {102, 1041, K::CustomButton, "None", false},
        {102, 1052, K::CheckBox, "Initial direction map (RGB)", false},
        {102, 1038, K::CheckBox, "Length map (mono)", false},
        {102, 1050, K::CheckBox, "Thickness map (mono)", false},
        {102, 1044, K::CheckBox, "Gravity map (mono)", false},
        {102, 1042, K::CheckBox, "Bend map (mono)", false},
        {102, 1048, K::CheckBox, "Density map (mono)", false},
        {103, 1048, K::CheckBox, "Preview in viewport", false},
        {103, 1050, K::Edit, "", false},
        {103, 1049, K::CheckBox, "Automatic update", false},
        {103, 1052, K::Button, "Manual update", false},
    };
    const ModuleResources& res = fur::furResources();
    for (int id : {101, 102, 103}) {
        const DialogTemplate* d = res.Dialog(id);
        ASSERT_NE(d, nullptr) << id;
        // All three rollout templates share a width of 108 and the same font; only their heights
        // differ.
        EXPECT_EQ(d->width, 108);
        EXPECT_EQ(d->font, "MS Sans Serif");
        EXPECT_EQ(d->fontSize, 8);
    }
    EXPECT_EQ(res.Dialog(101)->height, 352);
    EXPECT_EQ(res.Dialog(102)->height, 208);
    EXPECT_EQ(res.Dialog(103)->height, 62);
    for (const ControlRow& r : rows) {
        const DialogTemplate* d = res.Dialog(r.dialog);
        const DialogControl* found = nullptr;
        // If an id occurs twice in a dialog, the last match wins.
        for (const DialogControl& c : d->controls)
            if (c.id == r.id)
                found = &c;
        // ASSERT ends this test before a missing control would be dereferenced.
        ASSERT_NE(found, nullptr) << r.dialog << " " << r.id;
        EXPECT_EQ(found->kind, r.kind) << r.id;
        EXPECT_EQ(found->text, r.text) << r.id;
        EXPECT_EQ(found->disabled, r.disabled) << r.id;
    }
    // The map buttons follow their check boxes in the order of the dialog.
    std::vector<int> order;
    // Check boxes are collected in template order, which is not the order of the kMaps table
    // (length comes first there).
    for (const DialogControl& c : res.Dialog(102)->controls)
        if (c.kind == K::CheckBox)
            order.push_back(c.id);
    EXPECT_EQ(order, (std::vector<int>{1040, 1052, 1038, 1050, 1044, 1042, 1048}));
    // The Sides label is disabled with its spinner.
    bool sidesLabel = false;
    // The label is found by its text, not by an id. If it is missing, sidesLabel stays false and
    // the test fails; if there are several, the last one decides.
    for (const DialogControl& c : res.Dialog(101)->controls)
        if (c.text == "Sides")
            sidesLabel = c.disabled;
    EXPECT_TRUE(sidesLabel);
}

} // namespace
