#pragma once
// Fake windows: dialogs and their controls as plain records, with the Windows calls that
// dialog procedures make on them (controls by id, enabling, texts, check states, user data,
// ending a modal dialog). Nothing is displayed; tests drive a dialog by sending it messages.
//
// Modal dialogs (DialogBoxParam) run a script: the steps queued with DialogScript run in
// order after WM_INITDIALOG until one of them ends the dialog; a dialog still open when the
// script runs out is closed and DialogBoxParam answers -1.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "standins/host/DialogTemplate.h"
#include "standins/host/WinTypes.h"

typedef INT_PTR (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);

struct HWND__ {
    int id = 0;
    DialogControlKind kind = DialogControlKind::Static;
    std::string text;
    bool enabled = true;
    bool checked = false;
    RECT rect{0, 0, 0, 0};
    HWND__* parent = nullptr;
    std::vector<std::unique_ptr<HWND__>> children;
    LONG_PTR userData = 0;
    // A combo box's entries and the chosen one (-1: none).
    std::vector<std::string> items;
    int selection = -1;
    // The dialog's message handler (dialogs only).
    std::function<INT_PTR(HWND, UINT, WPARAM, LPARAM)> proc;
    bool ended = false;
    INT_PTR result = 0;
};

// A dialog with one child a control of the template (an empty dialog without one).
HWND CreateFakeDialog(const DialogTemplate* t, HWND parent);
// Adds a control to a dialog (or answers the existing one with that id).
HWND AddFakeControl(HWND dialog, int id, DialogControlKind kind, const char* text);
// Destroys a dialog made by CreateFakeDialog and its controls.
void DestroyFakeDialog(HWND dialog);

HWND GetDlgItem(HWND dialog, int id);
int GetDlgCtrlID(HWND control);
HWND GetParent(HWND w);
// Answers nonzero when the window was disabled before.
BOOL EnableWindow(HWND w, BOOL enable);
BOOL IsWindowEnabled(HWND w);
BOOL SetWindowText(HWND w, const char* text);
int GetWindowText(HWND w, char* buf, int size);
BOOL SetDlgItemText(HWND dialog, int id, const char* text);
BOOL CheckDlgButton(HWND dialog, int id, UINT check);
UINT IsDlgButtonChecked(HWND dialog, int id);
LONG_PTR SetWindowLongPtr(HWND w, int index, LONG_PTR value);
LONG_PTR GetWindowLongPtr(HWND w, int index);
BOOL GetWindowRect(HWND w, RECT* r);
BOOL MoveWindow(HWND w, int x, int y, int width, int height, BOOL repaint);
// Centres a window on its parent (or on the given window).
void CenterWindow(HWND w, HWND parent);
// Sends a message to a dialog's handler (0 without one), or to a combo box, which answers the
// CB_ messages itself: CB_ADDSTRING (lParam: the text; answers its index), CB_RESETCONTENT,
// CB_GETCOUNT, CB_SETCURSEL (wParam: the index, -1 for none; CB_ERR for an index past the
// entries, which also clears the choice), CB_GETCURSEL, CB_GETLBTEXTLEN and CB_GETLBTEXT
// (wParam: the index, lParam: a buffer large enough for the text and its NUL).
LRESULT SendMessage(HWND w, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
// What a user's choice in a dialog's combo box does: the entry is chosen, then the dialog gets
// WM_COMMAND with CBN_SELCHANGE from the control. Nothing for a disabled or missing control.
void ChooseComboItem(HWND dialog, int id, int index);
BOOL EndDialog(HWND dialog, INT_PTR result);
// A modal dialog from the module's dialog resource (an empty dialog when the module has
// none), run by the dialog script.
INT_PTR DialogBoxParam(HINSTANCE hInst, int templateId, HWND parent, DLGPROC proc, LPARAM init);

namespace DialogScript {
// Queues a step for the next modal dialog.
void Push(std::function<void(HWND)> step);
// Queues a click on a control (WM_COMMAND with BN_CLICKED and the control's id).
void Click(int id);
void Clear();
// Modal dialogs run since the last Clear, and the template id of the last one.
int Opened();
int LastTemplate();
} // namespace DialogScript

#define BST_UNCHECKED 0
#define BST_CHECKED 1
