/*
 * Keeps a process-wide count of descriptor preparations and builds dialog templates row by row
 * from a parameter block's descriptor. initPBlockDesc and initPBlockDescCalls share one map under
 * one mutex. GenerateTemplate forwards to GenerateTemplateEx. That lays out one row per parameter
 * that has a control, then one row per extra control, and counts the template in an atomic that
 * ReleaseDlgTemplate decrements.
 */
#include "standins/qrender/ParamBlockServices.h"

#include <atomic>
#include <map>
#include <mutex>

#include "standins/host/DialogBuilder.h"
#include "standins/host/IParamBlock2.h"

namespace QUtils {

namespace {

// Function-local statics are built on first use, so the lock and map exist before any caller
// touches them.
std::mutex& recordLock() {
    static std::mutex m;
    return m;
}
std::map<const ParamBlockDesc2*, int>& prepared() {
    static std::map<const ParamBlockDesc2*, int> m;
    return m;
}
std::atomic<int> outstanding{0};

constexpr int kRowHeight = 12;
constexpr int kMargin = 4;

// One row's control: a row is kRowHeight units, its controls two less.
void addRowControl(DialogBuilder& b, int id, DialogControlKind kind, const std::string& text, int x,
                   int y, int w) {
    b.add(id, kind, text, x, y, w, kRowHeight - 2);
}

} // namespace

void initPBlockDesc(ParamBlockDesc2* desc) {
    std::lock_guard<std::mutex> guard(recordLock());
    // operator[] inserts zero for a new descriptor, so the first call records 1.
    ++prepared()[desc];
}

int initPBlockDescCalls(const ParamBlockDesc2* desc) {
    std::lock_guard<std::mutex> guard(recordLock());
    auto it = prepared().find(desc);
    return it == prepared().end() ? 0 : it->second;
}

DLGTEMPLATE* Pb2TemplateGenerator::GenerateTemplate(IParamBlock2* pb, const MCHAR* title,
                                                    int width) {
    return GenerateTemplateEx(pb, title, width, nullptr, 0);
}

DLGTEMPLATE* Pb2TemplateGenerator::GenerateTemplateEx(IParamBlock2* pb, const MCHAR* title,
                                                      int width, const DialogControl* extra,
                                                      int count) {
    if (!pb || !pb->GetDesc())
        return nullptr;
    DialogBuilder t(width, 0);
    t.title(title ? title : "");
    // The label takes the left half and the field the right half. With width 200 the label is at x
    // 4, width 96, and the field is at x 100, width 96.
    int labelWidth = width / 2 - kMargin;
    int fieldX = width / 2;
    int fieldWidth = width - fieldX - kMargin;
    int y = kMargin;
    for (const ParamDef& def : pb->GetDesc()->paramdefs) {
        // A parameter with no control type or no control ids gets no row and does not advance y.
        if (def.ctrl_type == TYPE_NONE_CTRL || def.ctrl_IDs.empty())
            continue;
        const std::vector<int>& ids = def.ctrl_IDs;
        switch (def.ctrl_type) {
        case TYPE_SPINNER:
            addRowControl(t, -1, DialogControlKind::Static, def.int_name, kMargin, y, labelWidth);
            // The edit leaves the field's last 10 units for a spinner from a second id. With width
            // 200 the edit spans 100 to 186 and the spinner 186 to 196.
            addRowControl(t, ids[0], DialogControlKind::Edit, "", fieldX, y, fieldWidth - 10);
            if (ids.size() > 1)
                addRowControl(t, ids[1], DialogControlKind::Spinner, "", fieldX + fieldWidth - 10,
                              y, 10);
            break;
        case TYPE_RADIO:
            // Each id gets its own radio row labelled with the name and index. y advances between
            // rows here and once more after the switch, so n ids take n rows.
            for (size_t k = 0; k < ids.size(); ++k) {
                addRowControl(t, ids[k], DialogControlKind::Radio,
                              def.int_name + " " + std::to_string(k), kMargin, y,
                              width - 2 * kMargin);
                if (k + 1 < ids.size())
                    y += kRowHeight;
            }
            break;
        case TYPE_SINGLECHEKBOX:
        case TYPE_CHECKBUTTON:
            addRowControl(t, ids[0], DialogControlKind::CheckBox, def.int_name, kMargin, y,
                          width - 2 * kMargin);
            break;
        case TYPE_PICKNODEBUTTON:
        case TYPE_TEXMAPBUTTON:
        case TYPE_MTLBUTTON:
            addRowControl(t, -1, DialogControlKind::Static, def.int_name, kMargin, y, labelWidth);
            addRowControl(t, ids[0], DialogControlKind::CustomButton, "None", fieldX, y,
                          fieldWidth);
            break;
        case TYPE_COLORSWATCH:
            addRowControl(t, -1, DialogControlKind::Static, def.int_name, kMargin, y, labelWidth);
            addRowControl(t, ids[0], DialogControlKind::ColorSwatch, "", fieldX, y, fieldWidth);
            break;
        default:
            addRowControl(t, -1, DialogControlKind::Static, def.int_name, kMargin, y, labelWidth);
            addRowControl(t, ids[0], DialogControlKind::Edit, "", fieldX, y, fieldWidth);
            break;
        }
        y += kRowHeight;
    }
    for (int i = 0; extra && i < count; ++i) {
        DialogControl c = extra[i];
        // An extra control always takes the next row's y. Its x, w and h are kept when positive;
        // otherwise it gets the left margin, the full inner width and the control height.
        c.y = y;
        if (c.w <= 0)
            c.w = width - 2 * kMargin;
        if (c.h <= 0)
            c.h = kRowHeight - 2;
        if (c.x <= 0)
            c.x = kMargin;
        t.add(c);
        y += kRowHeight;
    }
    // The height is the bottom of the rows plus a margin: two parameter rows end y at 28, giving
    // height 32.
    t.height(y + kMargin);
    auto* tmpl = new DLGTEMPLATE(t.done());
    outstanding.fetch_add(1);
    return tmpl;
}

void Pb2TemplateGenerator::ReleaseDlgTemplate(DLGTEMPLATE* tmpl) {
    // Null is ignored and leaves the count unchanged.
    if (!tmpl)
        return;
    delete tmpl;
    outstanding.fetch_sub(1);
}

int Pb2TemplateGenerator::OutstandingTemplates() {
    return outstanding.load();
}

} // namespace QUtils
