#include "platform/display/FileChooserTyping.h"

#include <FL/Fl.H>
#include <FL/Fl_File_Chooser.H>
#include <FL/Fl_File_Input.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Window.H>

#include <map>
#include <string>

namespace qkdisplay {

namespace {

// What the chooser's name field did before it was wrapped.
struct Wrapped {
    Fl_File_Chooser* chooser = nullptr;
    Fl_Callback* callback = nullptr;
    void* data = nullptr;
};

// By field; an entry is replaced when a new chooser's field takes the same address.
std::map<Fl_Widget*, Wrapped>& wrapped() {
    static std::map<Fl_Widget*, Wrapped> fields;
    return fields;
}

Fl_File_Input* nameField(Fl_Group* group) {
    for (int i = 0; i < group->children(); ++i) {
        Fl_Widget* child = group->child(i);
        if (auto* field = dynamic_cast<Fl_File_Input*>(child))
            return field;
        if (Fl_Group* inner = child->as_group()) {
            if (Fl_File_Input* field = nameField(inner))
                return field;
        }
    }
    return nullptr;
}

// A name the chooser would make a full path of: not empty, not a full path, nothing it expands
// ('~', '$') of its own.
bool isBareName(const char* text) {
    return text != nullptr && text[0] != '\0' && text[0] != '/' && text[0] != '~' &&
           std::string(text).find('$') == std::string::npos;
}

void nameChanged(Fl_Widget* widget, void*) {
    auto it = wrapped().find(widget);
    if (it == wrapped().end())
        return;
    const Wrapped original = it->second;
    auto* field = static_cast<Fl_File_Input*>(widget);
    const char* folder = original.chooser->directory();
    if (isBareName(field->value()) && folder != nullptr && folder[0] != '\0') {
        std::string prefix = folder;
        if (prefix.back() != '/')
            prefix += '/';
        const int at = field->position() + static_cast<int>(prefix.size());
        field->value((prefix + field->value()).c_str());
        field->position(at, at);
    }
    if (original.callback != nullptr)
        original.callback(widget, original.data);
}

} // namespace

void keepTypedNamesInTheShownFolder(Fl_File_Chooser& chooser) {
    // The chooser's window is modal and was shown last: the first of the shown windows.
    Fl_Window* window = Fl::first_window();
    Fl_File_Input* field = window != nullptr ? nameField(window) : nullptr;
    if (field == nullptr || field->callback() == nameChanged)
        return;
    wrapped()[field] = Wrapped{&chooser, field->callback(), field->user_data()};
    field->callback(nameChanged, nullptr);
}

} // namespace qkdisplay
