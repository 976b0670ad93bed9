/*
 * Accumulates one DialogTemplate. Each setter returns *this for chaining, and the field-by-field
 * add packs a DialogControl and forwards it, so controls keep their insertion order.
 */
#include "standins/host/DialogBuilder.h"

#include <utility>

DialogBuilder::DialogBuilder(int width, int height) {
    d_.width = width;
    d_.height = height;
    d_.font = "MS Sans Serif";
    d_.fontSize = 8;
}

DialogBuilder& DialogBuilder::title(std::string text) {
    d_.title = std::move(text);
    return *this;
}

// Only the height can change after construction; the width stays as given.
DialogBuilder& DialogBuilder::height(int h) {
    d_.height = h;
    return *this;
}

DialogBuilder& DialogBuilder::add(int id, DialogControlKind kind, std::string text, int x, int y,
                                  int w, int h, bool disabled) {
    DialogControl c;
    c.id = id;
    c.kind = kind;
    c.text = std::move(text);
    c.disabled = disabled;
    c.x = x;
    c.y = y;
    c.w = w;
    c.h = h;
    return add(std::move(c));
}

// Ids are not checked here; a duplicate id is resolved only when a fake dialog is built from the
// template.
DialogBuilder& DialogBuilder::add(DialogControl c) {
    d_.controls.push_back(std::move(c));
    return *this;
}
