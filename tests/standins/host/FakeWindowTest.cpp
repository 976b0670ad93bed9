// Fake dialogs: controls, enabling, texts, user data, and modal dialogs run by a script.
#include <gtest/gtest.h>

#include "standins/host/FakeWindow.h"
#include "standins/host/Resources.h"

namespace {

// Builds the template registered as resource 101: a 100 by 40 dialog whose third control reuses id
// 1, the same value as IDOK, so lookups by id can show which of two duplicates is returned.
DialogTemplate aboutBox() {
    DialogTemplate t;
    t.width = 100;
    t.height = 40;
    t.controls = {{IDOK, DialogControlKind::Button, "OK"},
                  {IDCANCEL, DialogControlKind::Button, "Cancel"},
                  {1, DialogControlKind::Static, "dup id"}};
    return t;
}

// Holds every message the dialog procedure receives and the lParam that came with WM_INITDIALOG;
// SetUp replaces it with a fresh value before each test.
struct Seen {
    std::vector<UINT> messages;
    LPARAM init = 0;
};
// Kept global because the dialog procedure is a plain function with nowhere else to put what it
// saw.
Seen seen;

// Centres itself on open, closes with 1 for OK and 0 for Cancel.
INT_PTR CALLBACK_about(HWND hWnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Logged before the switch, so WM_DESTROY and every unhandled message are recorded as well.
    seen.messages.push_back(msg);
    switch (msg) {
    case WM_INITDIALOG:
        // lp is the last argument given to DialogBoxParam, 77 in the first test.
        seen.init = lp;
        // With a 300 by 200 parent and this 100 by 40 dialog, centring gives left (300 - 100) / 2
        // = 100 and top (200 - 40) / 2 = 80, the values the first test reads back.
        CenterWindow(hWnd, GetParent(hWnd));
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == IDOK)
            EndDialog(hWnd, 1);
        else if (LOWORD(wp) == IDCANCEL)
            EndDialog(hWnd, 0);
        // TRUE for every command, including ids other than OK and Cancel, which leave the dialog
        // open.
        return TRUE;
    }
    return FALSE;
}

class HostFakeWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The script is static state, so it is cleared here and again in TearDown to keep queued
        // steps from reaching another test.
        DialogScript::Clear();
        seen = Seen();
    }
    void TearDown() override { DialogScript::Clear(); }
    // Only used as the module handle that DialogBoxParam looks dialog templates up by.
    HINSTANCE module = reinterpret_cast<HINSTANCE>(0x9000);
    // Registers aboutBox under id 101 for that module, with the second argument left empty.
    ModuleResources res{module, {}, {{101, aboutBox()}}};
};

TEST_F(HostFakeWindow, ModalDialogEndsWithTheScriptedButton) {
    HWND parent = CreateFakeDialog(nullptr, nullptr);
    MoveWindow(parent, 0, 0, 300, 200, TRUE);
    RECT where{};
    // The pushed step receives the open dialog after WM_INITDIALOG has centred it and copies its
    // screen rectangle out.
    DialogScript::Push([&](HWND d) { GetWindowRect(d, &where); });
    // Queued behind the Push step, so the click comes only after the position has been read.
    DialogScript::Click(IDOK);
    // The dialog's result is the value the procedure passed to EndDialog, here 1 for OK.
    EXPECT_EQ(DialogBoxParam(module, 101, parent, CALLBACK_about, 77), 1);
    EXPECT_EQ(seen.init, 77);
    EXPECT_EQ(where.left, 100); // centred: (300 - 100) / 2
    EXPECT_EQ(where.top, 80);
    EXPECT_EQ(seen.messages.front(), UINT(WM_INITDIALOG));
    // WM_DESTROY is the last message, so the dialog is torn down after EndDialog before
    // DialogBoxParam returns.
    EXPECT_EQ(seen.messages.back(), UINT(WM_DESTROY));
    DialogScript::Click(IDCANCEL);
    EXPECT_EQ(DialogBoxParam(module, 101, parent, CALLBACK_about, 0), 0);
    // Both modal runs of this test are counted, since SetUp cleared the script.
    EXPECT_EQ(DialogScript::Opened(), 2);
    EXPECT_EQ(DialogScript::LastTemplate(), 101);
    DestroyFakeDialog(parent);
}

TEST_F(HostFakeWindow, ADialogNobodyClosesAnswersMinusOne) {
    // No step is queued, so nothing calls EndDialog and the call returns -1 instead of waiting.
    EXPECT_EQ(DialogBoxParam(module, 101, nullptr, CALLBACK_about, 0), -1);
    // Steps after the end are left for the next dialog.
    DialogScript::Click(IDOK);
    DialogScript::Click(IDCANCEL);
    EXPECT_EQ(DialogBoxParam(module, 101, nullptr, CALLBACK_about, 0), 1);
    EXPECT_EQ(DialogBoxParam(module, 101, nullptr, CALLBACK_about, 0), 0);
    // A dialog without a resource is empty but still runs.
    DialogScript::Click(IDOK);
    // 555 is not a resource of the module, yet the procedure still runs and the click still ends
    // it.
    EXPECT_EQ(DialogBoxParam(module, 555, nullptr, CALLBACK_about, 0), 1);
}

TEST_F(HostFakeWindow, ControlsById) {
    DialogTemplate t = aboutBox();
    // The trailing true makes this control start disabled, as the next IsWindowEnabled check
    // expects.
    t.controls.push_back({1032, DialogControlKind::Static, "Ref. frame", true});
    HWND d = CreateFakeDialog(&t, nullptr);
    HWND ok = GetDlgItem(d, IDOK);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(GetDlgCtrlID(ok), IDOK);
    EXPECT_EQ(GetParent(ok), d);
    EXPECT_EQ(GetDlgItem(d, 1), ok); // the first control with that id
    EXPECT_EQ(GetDlgItem(d, 999), nullptr);
    EXPECT_EQ(GetDlgItem(nullptr, 1), nullptr);
    HWND label = GetDlgItem(d, 1032);
    EXPECT_FALSE(IsWindowEnabled(label));
    // EnableWindow answers nonzero when the control was disabled before the call, so the second
    // call, on an enabled control, answers FALSE.
    EXPECT_NE(EnableWindow(label, TRUE), FALSE); // it was disabled
    EXPECT_EQ(EnableWindow(label, TRUE), FALSE);
    EXPECT_TRUE(IsWindowEnabled(label));
    EXPECT_FALSE(EnableWindow(nullptr, TRUE));
    char buf[8];
    // buf holds 8 bytes, so "Ref. frame" is cut to 7 characters plus the terminator, and the count
    // returned is the characters copied.
    EXPECT_EQ(GetWindowText(label, buf, sizeof buf), 7);
    EXPECT_STREQ(buf, "Ref. fr");
    SetDlgItemText(d, 1032, "x");
    EXPECT_EQ(GetWindowText(label, buf, sizeof buf), 1);
    EXPECT_EQ(IsDlgButtonChecked(d, IDCANCEL), UINT(BST_UNCHECKED));
    CheckDlgButton(d, IDCANCEL, BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(d, IDCANCEL), UINT(BST_CHECKED));
    // SetWindowLongPtr returns the previous value, zero for a new dialog.
    EXPECT_EQ(SetWindowLongPtr(d, GWLP_USERDATA, 1234), 0);
    EXPECT_EQ(GetWindowLongPtr(d, GWLP_USERDATA), 1234);
    EXPECT_EQ(GetWindowLongPtr(d, 0), 0);
    // Adding a control whose id already exists hands back the existing control rather than a new
    // "again" button.
    EXPECT_EQ(AddFakeControl(d, 1032, DialogControlKind::Button, "again"), label);
    EXPECT_EQ(SendMessage(d, WM_COMMAND, 0, 0), 0); // no handler
    DestroyFakeDialog(d);
}

} // namespace
