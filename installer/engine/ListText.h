#pragma once
// A line of the copy page's list of changes: a text longer than a line holds (511 characters)
// is cut there.
#include "installer/engine/UiHandler.h"

#include <cstddef>
#include <string>

// Lists `text` with the file's key and name and its place among `count` files (nulls and zeros
// for a line about no file); the handler's answer goes to *answer when given.
inline void addListText(UiHandler* ui, const char* key, const char* name, const std::string& text,
                        int index, int count, int* answer) {
    constexpr size_t kLineLimit = 511;
    const int result = ui->addListLine(key, name, text.substr(0, kLineLimit).c_str(), index, count);
    if (answer)
        *answer = result;
}

// Lists a line about no file, when there is a handler to list it.
inline void addListText(UiHandler* ui, const std::string& text) {
    if (ui != nullptr)
        addListText(ui, nullptr, nullptr, text, 0, 0, nullptr);
}
