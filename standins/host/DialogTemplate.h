#pragma once
// Descriptions of dialogs: what a dialog resource or a generated template holds. The fake
// windows of the stand-in are built from them (standins/host/FakeWindow.h).
#include <string>
#include <vector>

enum class DialogControlKind {
    Static,
    Button,
    CheckBox,
    Radio,
    Edit,
    Spinner,
    GroupBox,
    CustomButton, // the host's custom buttons: pick-node and map buttons
    ColorSwatch,
    ComboBox, // a drop-down list
};

struct DialogControl {
    int id = 0;
    DialogControlKind kind = DialogControlKind::Static;
    std::string text;
    bool disabled = false; // starts disabled
    int x = 0, y = 0, w = 0, h = 0;
};

struct DialogTemplate {
    int width = 0, height = 0; // dialog units
    std::string title;
    std::string font;
    int fontSize = 0;
    std::vector<DialogControl> controls;
};

typedef DialogTemplate DLGTEMPLATE;
