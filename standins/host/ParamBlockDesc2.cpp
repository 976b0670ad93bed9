/*
 * Defines the chained setters of ParamDef and the constructors and lookups of ParamBlockDesc2.
 * Each setter writes its fields and returns *this, so a table entry can chain calls. Numeric
 * defaults fill both the int and float slots. A block descriptor adds itself to its class
 * descriptor on construction and removes itself on destruction.
 */
#include "standins/host/ParamBlockDesc2.h"

#include "standins/host/ClassDesc2.h"
#include "standins/host/ParamBlockKinds.h"

// A null internal name is stored as an empty string.
ParamDef::ParamDef(ParamID id, const char* intName, ParamType2 t, int f, int localName)
    : ID(id), int_name(intName ? intName : ""), type(t), flags(f), local_name(localName) {}

ParamDef& ParamDef::Default(int v) {
    // Both numeric slots are filled: Default(3) gives i=3 and f=3.0.
    def.i = v;
    def.f = float(v);
    return *this;
}

ParamDef& ParamDef::Default(float v) {
    def.f = v;
    // The int slot comes from pb2detail::floatToInt, whose rounding is defined there.
    def.i = pb2detail::floatToInt(v);
    return *this;
}

ParamDef& ParamDef::Default(const Point3& v) {
    def.p = v;
    return *this;
}

ParamDef& ParamDef::Default(const Color& v) {
    def.p = Point3(v.r, v.g, v.b);
    // A plain colour is stored as opaque, with alpha 1.
    def.a = 1.0f;
    return *this;
}

ParamDef& ParamDef::Default(const AColor& v) {
    def.p = Point3(v.r, v.g, v.b);
    def.a = v.a;
    return *this;
}

ParamDef& ParamDef::Default(const char* v) {
    // The text is copied, and null becomes an empty string.
    def.s = v ? v : "";
    return *this;
}

ParamDef& ParamDef::Range(float lo, float hi) {
    // Only the bounds and the flag are recorded; the default is not clamped here.
    has_range = true;
    range_low = lo;
    range_high = hi;
    return *this;
}

ParamDef& ParamDef::Spinner(EditSpinnerType editType, int editId, int spinId, float scale) {
    ctrl_type = TYPE_SPINNER;
    spin_type = editType;
    // The edit box id comes first, then the spinner id.
    ctrl_IDs = {editId, spinId};
    spin_scale = scale;
    return *this;
}

ParamDef& ParamDef::Radio(std::initializer_list<int> buttonIds) {
    // Like the other control setters, this goes through UI, which replaces the control type and
    // ids, so the last control call on an entry wins.
    return UI(TYPE_RADIO, buttonIds);
}

ParamDef& ParamDef::CheckBox(int id) {
    return UI(TYPE_SINGLECHEKBOX, {id});
}
ParamDef& ParamDef::PickNode(int id) {
    return UI(TYPE_PICKNODEBUTTON, {id});
}
ParamDef& ParamDef::MapButton(int id) {
    return UI(TYPE_TEXMAPBUTTON, {id});
}

ParamDef& ParamDef::ComboBox(int id, std::initializer_list<int> entries) {
    // The entry strings are set apart from UI, which leaves combo_strings untouched.
    combo_strings = entries;
    return UI(TYPE_INT_COMBOBOX, {id});
}

ParamDef& ParamDef::Map(MapID map) {
    ui_map = map;
    return *this;
}

ParamDef& ParamDef::Enabled(bool on) {
    start_enabled = on;
    return *this;
}

ParamDef& ParamDef::EnableCtrls(std::initializer_list<ParamID> ids) {
    enable_ctrls = ids;
    return *this;
}

ParamDef& ParamDef::UI(ControlType2 t, std::initializer_list<int> ids) {
    ctrl_type = t;
    ctrl_IDs = ids;
    return *this;
}

ParamBlockDesc2::ParamBlockDesc2(BlockID id, const char* intName, int localName, ClassDesc2* c,
                                 int f, int r, const RolloutSpec& ro,
                                 std::initializer_list<ParamDef> params)
    : ID(id), int_name(intName ? intName : ""), local_name(localName), cd(c), flags(f), ref(r),
      rollout(ro), paramdefs(params) {
    // Without a class descriptor, nothing is registered, and the destructor likewise skips
    // removal.
    if (cd)
        cd->AddParamBlockDesc(this);
}

// Delegates with a default RolloutSpec: zero ids and flags, no dialog procedure and no title text.
ParamBlockDesc2::ParamBlockDesc2(BlockID id, const char* intName, int localName, ClassDesc2* c,
                                 int f, int r, std::initializer_list<ParamDef> params)
    : ParamBlockDesc2(id, intName, localName, c, f, r, RolloutSpec{}, params) {}

ParamBlockDesc2::~ParamBlockDesc2() {
    if (cd)
        cd->RemoveParamBlockDesc(this);
}

// A linear search in which the first match wins if ids repeat; -1 means absent.
int ParamBlockDesc2::IDtoIndex(ParamID id) const {
    for (size_t i = 0; i < paramdefs.size(); ++i)
        if (paramdefs[i].ID == id)
            return int(i);
    return -1;
}

const ParamDef* ParamBlockDesc2::GetParamDef(ParamID id) const {
    int i = IDtoIndex(id);
    // The pointer points into paramdefs and stays valid only while that vector is not resized.
    return i < 0 ? nullptr : &paramdefs[size_t(i)];
}
