/*
 * Windows are heap HWND__ records, and a dialog owns its controls through unique_ptr children, so
 * deleting the dialog frees them. The script queue, the opened count and the last template id are
 * file-scope and shared by all modal dialogs until DialogScript::Clear. DialogBoxParam builds the
 * dialog from the module's resource, wraps proc, sends WM_INITDIALOG, runs queued steps until
 * EndDialog marks it ended, then sends WM_DESTROY and deletes it. Combo boxes answer CB_ messages
 * in comboMessage; other windows forward messages to proc.
 */
#include "standins/host/FakeWindow.h"

#include <algorithm>
#include <cstring>
#include <deque>

#include "standins/host/Resources.h"

namespace {
// Steps are taken from the front. Steps a dialog does not use stay queued for the next one.
std::deque<std::function<void(HWND)>> steps;
int opened = 0;
int lastTemplate = 0;
} // namespace

// A null template gives an untitled dialog with an empty rect. For a repeated control id,
// AddFakeControl hands back the earlier control, whose enabled state and rect are then overwritten
// while its kind and text stay.
HWND CreateFakeDialog(const DialogTemplate* t, HWND parent) {
    auto* d = new HWND__;
    d->parent = parent;
    if (t) {
        d->text = t->title;
        d->rect = RECT{0, 0, t->width, t->height};
        for (const DialogControl& c : t->controls) {
            HWND w = AddFakeControl(d, c.id, c.kind, c.text.c_str());
            w->enabled = !c.disabled;
            w->rect = RECT{c.x, c.y, c.x + c.w, c.y + c.h};
        }
    }
    return d;
}

// Looking the id up first keeps ids unique within one dialog; a null text is stored as empty.
HWND AddFakeControl(HWND dialog, int id, DialogControlKind kind, const char* text) {
    if (!dialog)
        return nullptr;
    if (HWND existing = GetDlgItem(dialog, id))
        return existing;
    auto c = std::make_unique<HWND__>();
    c->id = id;
    c->kind = kind;
    c->text = text ? text : "";
    c->parent = dialog;
    dialog->children.push_back(std::move(c));
    return dialog->children.back().get();
}

// Freeing the dialog frees its controls too, so their handles are invalid afterwards.
void DestroyFakeDialog(HWND dialog) {
    delete dialog;
}

HWND GetDlgItem(HWND dialog, int id) {
    if (!dialog)
        return nullptr;
    for (auto& c : dialog->children)
        if (c->id == id)
            return c.get();
    return nullptr;
}

int GetDlgCtrlID(HWND control) {
    return control ? control->id : 0;
}
HWND GetParent(HWND w) {
    return w ? w->parent : nullptr;
}

BOOL EnableWindow(HWND w, BOOL enable) {
    if (!w)
        return FALSE;
    // Like Win32, the answer is the earlier disabled state: disabling an enabled window answers
    // FALSE.
    BOOL wasDisabled = !w->enabled;
    w->enabled = enable != 0;
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND w) {
    return w && w->enabled;
}

BOOL SetWindowText(HWND w, const char* text) {
    if (!w)
        return FALSE;
    w->text = text ? text : "";
    return TRUE;
}

// At most size-1 characters are copied, plus a NUL. For "Radius" with size 4 this gives "Rad" and
// answers 3; bad arguments leave the buffer untouched.
int GetWindowText(HWND w, char* buf, int size) {
    if (!w || !buf || size <= 0)
        return 0;
    size_t n = std::min(w->text.size(), size_t(size - 1));
    std::memcpy(buf, w->text.data(), n);
    buf[n] = '\0';
    return int(n);
}

BOOL SetDlgItemText(HWND dialog, int id, const char* text) {
    return SetWindowText(GetDlgItem(dialog, id), text);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND w = GetDlgItem(dialog, id);
    if (!w)
        return FALSE;
    // Any value other than BST_CHECKED, including 2, leaves the button unchecked.
    w->checked = check == BST_CHECKED;
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    HWND w = GetDlgItem(dialog, id);
    return w && w->checked ? BST_CHECKED : BST_UNCHECKED;
}

// Only GWLP_USERDATA is kept; any other index answers 0 and stores nothing.
LONG_PTR SetWindowLongPtr(HWND w, int index, LONG_PTR value) {
    if (!w || index != GWLP_USERDATA)
        return 0;
    LONG_PTR old = w->userData;
    w->userData = value;
    return old;
}

LONG_PTR GetWindowLongPtr(HWND w, int index) {
    return w && index == GWLP_USERDATA ? w->userData : 0;
}

BOOL GetWindowRect(HWND w, RECT* r) {
    if (!w || !r)
        return FALSE;
    *r = w->rect;
    return TRUE;
}

BOOL MoveWindow(HWND w, int x, int y, int width, int height, BOOL) {
    if (!w)
        return FALSE;
    w->rect = RECT{x, y, x + width, y + height};
    return TRUE;
}

// With a parent rect of {0,0,200,100} and a 100 by 40 window, x = (200-100)/2 = 50 and y =
// (100-40)/2 = 30. With no parent at all, the window is centred on the origin, at (-50,-20).
void CenterWindow(HWND w, HWND parent) {
    if (!w)
        return;
    if (!parent)
        parent = w->parent;
    RECT p = parent ? parent->rect : RECT{0, 0, 0, 0};
    const int width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
    const int x = p.left + ((p.right - p.left) - width) / 2;
    const int y = p.top + ((p.bottom - p.top) - height) / 2;
    MoveWindow(w, x, y, width, height, TRUE);
}

namespace {
// wParam goes through INT_PTR so that (WPARAM)-1 reads as -1. CB_ADDSTRING answers the count
// before the push, which is the new entry's index. With three entries, CB_SETCURSEL 5 clears the
// choice and answers CB_ERR, while -1 clears it and answers 0.
LRESULT comboMessage(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    const auto count = LRESULT(w->items.size());
    const auto index = LRESULT(INT_PTR(wParam));
    switch (msg) {
    case CB_ADDSTRING:
        w->items.emplace_back(lParam ? reinterpret_cast<const char*>(lParam) : "");
        return count;
    case CB_RESETCONTENT:
        w->items.clear();
        w->selection = -1;
        return 0;
    case CB_GETCOUNT:
        return count;
    case CB_SETCURSEL:
        if (index < 0 || index >= count) {
            w->selection = -1;
            return index == -1 ? 0 : CB_ERR;
        }
        w->selection = int(index);
        return index;
    case CB_GETCURSEL:
        return w->selection;
    case CB_GETLBTEXTLEN:
        return index >= 0 && index < count ? LRESULT(w->items[size_t(index)].size()) : CB_ERR;
    case CB_GETLBTEXT: {
        if (index < 0 || index >= count || !lParam)
            return CB_ERR;
        const std::string& text = w->items[size_t(index)];
        std::memcpy(reinterpret_cast<char*>(lParam), text.c_str(), text.size() + 1);
        return LRESULT(text.size());
    }
    default:
        return 0;
    }
}
} // namespace

// The combo box test comes first, so a combo box never reaches a proc. A null window answers 0.
LRESULT SendMessage(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (w && w->kind == DialogControlKind::ComboBox)
        return comboMessage(w, msg, wParam, lParam);
    if (!w || !w->proc)
        return 0;
    return w->proc(w, msg, wParam, lParam);
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
    return SendMessage(GetDlgItem(dialog, id), msg, wParam, lParam);
}

// The notification's lParam carries the control handle. An out-of-range index still sends it, with
// the choice cleared.
void ChooseComboItem(HWND dialog, int id, int index) {
    HWND combo = GetDlgItem(dialog, id);
    if (!combo || !combo->enabled || combo->kind != DialogControlKind::ComboBox)
        return;
    SendMessage(combo, CB_SETCURSEL, WPARAM(index), 0);
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), LPARAM(combo));
}

// Only marks the dialog; DialogBoxParam sees the mark after the current step returns.
BOOL EndDialog(HWND dialog, INT_PTR result) {
    if (!dialog)
        return FALSE;
    dialog->ended = true;
    dialog->result = result;
    return TRUE;
}

// Without a proc, the handler answers 0 to every message. WM_DESTROY is sent whether or not the
// dialog ended.
INT_PTR DialogBoxParam(HINSTANCE hInst, int templateId, HWND parent, DLGPROC proc, LPARAM init) {
    ++opened;
    lastTemplate = templateId;
    HWND d = CreateFakeDialog(FindDialogResource(hInst, templateId), parent);
    d->proc = [proc](HWND h, UINT m, WPARAM wp, LPARAM lp) {
        return proc ? proc(h, m, wp, lp) : 0;
    };
    SendMessage(d, WM_INITDIALOG, 0, init);
    // Checking ended first lets WM_INITDIALOG end the dialog without using any step.
    while (!d->ended && !steps.empty()) {
        auto step = std::move(steps.front());
        steps.pop_front();
        step(d);
    }
    INT_PTR result = d->ended ? d->result : -1;
    SendMessage(d, WM_DESTROY, 0, 0);
    DestroyFakeDialog(d);
    return result;
}

namespace DialogScript {
void Push(std::function<void(HWND)> step) {
    steps.push_back(std::move(step));
}
// lParam is the control's handle, or null when the id is missing; the click is sent either way.
void Click(int id) {
    Push([id](HWND d) {
        SendMessage(d, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), LPARAM(GetDlgItem(d, id)));
    });
}
// Resets the counters along with the queue; dialogs already open are not touched.
void Clear() {
    steps.clear();
    opened = 0;
    lastTemplate = 0;
}
int Opened() {
    return opened;
}
int LastTemplate() {
    return lastTemplate;
}
} // namespace DialogScript
