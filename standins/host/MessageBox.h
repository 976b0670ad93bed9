#pragma once
// Message boxes with scripted answers. Nothing is shown: every box is recorded, and its
// answer is the next scripted one, or the box's default (IDOK for MB_OK and MB_OKCANCEL,
// IDYES for MB_YESNO and MB_YESNOCANCEL) when the script is empty.
#include <string>
#include <vector>

#include "standins/host/WinTypes.h"

int MessageBox(HWND owner, const char* text, const char* caption, UINT type);

struct ShownMessageBox {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
    int answer;
};

namespace MessageBoxScript {
// Queues the answer of the next box.
void Answer(int id);
// Boxes shown since the last Clear.
const std::vector<ShownMessageBox>& Shown();
// Forgets the queued answers and the shown boxes.
void Clear();
} // namespace MessageBoxScript
