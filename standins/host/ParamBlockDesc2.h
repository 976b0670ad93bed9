#pragma once
// Parameter-block descriptors: the static table that describes one parameter block of a class
// (its id, internal name, owner reference, rollout, and every parameter with its type,
// default, range and control). Built as a table in the plug-in's source:
//
//   static ParamBlockDesc2 params(0, "Params", IDS_PARAMS, &theClassDesc,
//       P_AUTO_CONSTRUCT | P_AUTO_UI, /*ref*/ 0,
//       RolloutSpec{IDD_PARAMS, IDS_PARAMS, 0, 0, &theDlgProc},
//       {
//           ParamDef(0, "count", TYPE_INT, 0, IDS_COUNT).Default(3).Range(1, 10)
//               .Spinner(EDITTYPE_INT, 1000, 1001, 1.0f),
//           ParamDef(1, "size", TYPE_WORLD, P_ANIMATABLE, IDS_SIZE).Default(2.5f),
//       });
//
// A descriptor registers with its class descriptor when it is constructed (static
// initialisation order does not matter) and leaves it when destroyed.
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "standins/host/Color.h"
#include "standins/host/Interval.h"
#include "standins/host/WinTypes.h"

class ClassDesc2;
class ParamMap2UserDlgProc;
class PBBitmap;
typedef short ParamID;
typedef short BlockID;
typedef short MapID;

enum ParamType2 : int {
    TYPE_FLOAT = 0,
    TYPE_INT = 1,
    TYPE_RGBA = 2, // Color
    TYPE_POINT3 = 3,
    TYPE_BOOL = 4,
    TYPE_ANGLE = 5,
    TYPE_PCNT_FRAC = 6,
    TYPE_WORLD = 7,
    TYPE_STRING = 8,
    TYPE_FILENAME = 9,
    TYPE_TIMEVALUE = 12,
    TYPE_RADIOBTN_INDEX = 13,
    TYPE_MTL = 14,
    TYPE_TEXMAP = 15,
    TYPE_INODE = 17,
    TYPE_BITMAP = 18, // a picture's holder (standins/host/PBBitmap.h)
    TYPE_FRGBA = 31,  // AColor
};

// Block flags.
constexpr int P_AUTO_CONSTRUCT = 0x0002;
constexpr int P_AUTO_UI = 0x0004;
// Parameter flags (other bits are kept as given).
constexpr int P_ANIMATABLE = 0x0001;

// Controls of automatic rollouts.
enum ControlType2 : int {
    TYPE_NONE_CTRL = 0,
    TYPE_SPINNER,
    TYPE_RADIO,
    TYPE_SINGLECHEKBOX,
    TYPE_CHECKBUTTON,
    TYPE_PICKNODEBUTTON,
    TYPE_TEXMAPBUTTON,
    TYPE_MTLBUTTON,
    TYPE_EDITBOX,
    TYPE_COLORSWATCH,
    // A drop-down list of an integer parameter: entry k stands for the value k.
    TYPE_INT_COMBOBOX,
};

enum EditSpinnerType : int {
    EDITTYPE_NONE = 0,
    EDITTYPE_INT,
    EDITTYPE_FLOAT,
    EDITTYPE_UNIVERSE, // world units
    EDITTYPE_POS_FLOAT,
    EDITTYPE_TIME,
};

// The host's automatic spinner scale.
constexpr float SPIN_AUTOSCALE = -1.0f;

// One stored value of any parameter type.
struct PB2Value {
    int i = 0;
    float f = 0.0f;
    Point3 p;
    float a = 0.0f; // alpha of TYPE_FRGBA
    std::string s;
    void* r = nullptr;             // reference-type parameters (default: none)
    std::shared_ptr<PBBitmap> bmp; // bitmap parameters (default: none)
};

class ParamDef {
public:
    ParamDef(ParamID id, const char* intName, ParamType2 type, int flags, int localName);

    ParamDef& Default(int v);
    ParamDef& Default(float v);
    ParamDef& Default(double v) { return Default(float(v)); }
    ParamDef& Default(const Point3& v);
    ParamDef& Default(const Color& v);
    ParamDef& Default(const AColor& v);
    ParamDef& Default(const char* v);
    ParamDef& Range(float lo, float hi);
    ParamDef& Range(int lo, int hi) { return Range(float(lo), float(hi)); }
    ParamDef& Range(double lo, double hi) { return Range(float(lo), float(hi)); }

    ParamDef& Spinner(EditSpinnerType editType, int editId, int spinId, float scale);
    // Radio buttons; button k stands for the value k.
    ParamDef& Radio(std::initializer_list<int> buttonIds);
    ParamDef& CheckBox(int id);
    ParamDef& PickNode(int id);
    ParamDef& MapButton(int id);
    // A drop-down list filled with the module's strings `entries`, one an entry.
    ParamDef& ComboBox(int id, std::initializer_list<int> entries);
    ParamDef& UI(ControlType2 type, std::initializer_list<int> ids);
    // The rollout (map id) that shows the control, for blocks shown in several rollouts.
    ParamDef& Map(MapID map);
    // Whether the control starts enabled when its rollout opens (it does by default).
    ParamDef& Enabled(bool on);
    // For a boolean parameter: the parameters whose controls are enabled while it is on and
    // disabled while it is off. Rollouts apply this when they open, when its control is used
    // and when the parameter is invalidated.
    ParamDef& EnableCtrls(std::initializer_list<ParamID> ids);

    ParamID ID;
    std::string int_name;
    ParamType2 type;
    int flags;
    int local_name; // string-table id of the display name
    PB2Value def;
    bool has_range = false;
    float range_low = 0.0f, range_high = 0.0f;
    ControlType2 ctrl_type = TYPE_NONE_CTRL;
    EditSpinnerType spin_type = EDITTYPE_NONE;
    std::vector<int> ctrl_IDs;
    float spin_scale = 0.0f;
    std::vector<int> combo_strings; // string ids of a drop-down list's entries
    MapID ui_map = 0;
    bool start_enabled = true;
    std::vector<ParamID> enable_ctrls;
};

// The automatic rollout of a block: dialog resource, title string, flags and the user dialog
// procedure.
struct RolloutSpec {
    int dialog = 0;
    int title = 0;
    int test_flags = 0;
    int rollup_flags = 0;
    ParamMap2UserDlgProc* dlg_proc = nullptr;
    // A title given as text rather than as a string id (used when set).
    const char* title_text = nullptr;
};

class ParamBlockDesc2 {
public:
    ParamBlockDesc2(BlockID id, const char* intName, int localName, ClassDesc2* cd, int flags,
                    int ref, const RolloutSpec& rollout, std::initializer_list<ParamDef> params);
    ParamBlockDesc2(BlockID id, const char* intName, int localName, ClassDesc2* cd, int flags,
                    int ref, std::initializer_list<ParamDef> params);
    ~ParamBlockDesc2();
    ParamBlockDesc2(const ParamBlockDesc2&) = delete;
    ParamBlockDesc2& operator=(const ParamBlockDesc2&) = delete;

    int Count() const { return int(paramdefs.size()); }
    // Index of a parameter id in the table; -1 when absent.
    int IDtoIndex(ParamID id) const;
    ParamID IndextoID(int i) const { return i >= 0 && i < Count() ? paramdefs[size_t(i)].ID : -1; }
    const ParamDef* GetParamDef(ParamID id) const;

    BlockID ID;
    std::string int_name;
    int local_name;
    ClassDesc2* cd;
    int flags;
    int ref;
    RolloutSpec rollout;
    std::vector<ParamDef> paramdefs;
};
