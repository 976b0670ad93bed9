// The reader's class descriptor, its entry function's rules and its two dialogs.
#include "plugins/rawimage/BMPClassDesc.h"
#include "plugins/rawimage/BitmapIO_BMP.h"
#include "standins/host/FakeWindow.h"

#include <gtest/gtest.h>

namespace {

// Calls the reader's pieces directly, without loading the module: GetBMPClassDesc and its Create,
// quonraw::entry with the handle it keeps, and the about and control dialogs. The dialogs run on
// fake windows driven by DialogScript. A callback pushed before a Show call runs on the dialog
// that call opens, and a queued Click presses one of its buttons. The fixture clears the script
// before and after each test, so no queued action carries over.
TEST(BMPClassDesc, AnswersTheHost) {
    ClassDesc* d = GetBMPClassDesc();
    EXPECT_EQ(d->IsPublic(), 1);
    EXPECT_STREQ(d->ClassName(), "QNImgIO");
    EXPECT_EQ(d->SuperClassID(), 0xB30u);
    // Pins BMM_IO_CLASS_ID to 0xB30 as well as the descriptor's answer.
    EXPECT_EQ(d->SuperClassID(), BMM_IO_CLASS_ID);
    EXPECT_EQ(d->ClassID(), Class_ID(0xB, 0x1));
    EXPECT_STREQ(d->Category(), "Bitmap I/O");
    EXPECT_EQ(d->InternalName(), nullptr);
    EXPECT_EQ(d->HInstance(), nullptr);
    auto* io = static_cast<BitmapIO*>(d->Create());
    ASSERT_NE(io, nullptr);
    // A newly created reader offers the extension qnimg and is not open.
    EXPECT_STREQ(io->Ext(0), "qnimg");
    EXPECT_EQ(io->OpenMode(), BMM_NOT_OPEN);
    io->DeleteThis();
}

TEST(QuonRawEntry, KeepsOneModuleHandle) {
    auto* first = reinterpret_cast<HINSTANCE>(0x1000);
    auto* second = reinterpret_cast<HINSTANCE>(0x2000);
    // Each step gives the handle and reason passed, the expected result, and the handle kept
    // afterwards. A second attach is refused and keeps the first handle. A detach clears the
    // handle whatever handle is passed, and the next attach takes the new one.
    const struct {
        HINSTANCE module;
        ULONG reason;
        BOOL result;
        HINSTANCE stored;
    } steps[] = {
        {first, DLL_PROCESS_ATTACH, TRUE, first},    {second, DLL_PROCESS_ATTACH, FALSE, first},
        {second, DLL_THREAD_ATTACH, TRUE, first},    {second, DLL_THREAD_DETACH, TRUE, first},
        {second, DLL_PROCESS_DETACH, TRUE, nullptr}, {second, DLL_PROCESS_ATTACH, TRUE, second},
        {second, DLL_PROCESS_DETACH, TRUE, nullptr},
    };
    // The handle is process-wide, so it must start empty; the table ends with a detach, leaving it
    // empty again.
    ASSERT_EQ(quonraw::moduleHandle(), nullptr);
    for (const auto& s : steps) {
        EXPECT_EQ(quonraw::entry(s.module, s.reason), s.result) << s.reason;
        EXPECT_EQ(quonraw::moduleHandle(), s.stored) << s.reason;
    }
}

class QNImgDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        DialogScript::Clear();
        parent = CreateFakeDialog(nullptr, nullptr);
        // The parent sits at 100, 50, is 300 wide and 200 high, so its centre is 250, 150.
        MoveWindow(parent, 100, 50, 300, 200, FALSE);
    }
    void TearDown() override {
        DialogScript::Clear();
        DestroyFakeDialog(parent);
    }
    HWND parent = nullptr;
    BitmapIO_BMP reader;
};

TEST_F(QNImgDialogs, AboutBoxIsCentredOnItsParentAndClosesWithOkOrCancel) {
    for (int button : {IDOK, IDCANCEL}) {
        RECT seen{};
        HWND seenParent = nullptr;
        DialogScript::Push([&](HWND d) {
            GetWindowRect(d, &seen);
            seenParent = GetParent(d);
        });
        DialogScript::Click(button);
        reader.ShowAbout(parent);
        EXPECT_EQ(DialogScript::LastTemplate(), 101);
        EXPECT_EQ(seenParent, parent);
        // The about box's centre must match the parent's: 100 + 150 across and 50 + 100 down.
        EXPECT_EQ((seen.left + seen.right) / 2, 100 + 300 / 2);
        EXPECT_EQ((seen.top + seen.bottom) / 2, 50 + 200 / 2);
    }
    // One dialog opens per button tried.
    EXPECT_EQ(DialogScript::Opened(), 2);
}

TEST_F(QNImgDialogs, AboutProcedureResults) {
    HWND d = CreateFakeDialog(nullptr, parent);
    // Cancel ends the dialog with 0 and OK with 1, and both are handled. ended is reset after each
    // so the next case starts fresh.
    EXPECT_EQ(AboutCtrlDlgProc(d, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0), TRUE);
    EXPECT_TRUE(d->ended);
    EXPECT_EQ(d->result, 0);
    d->ended = false;
    EXPECT_EQ(AboutCtrlDlgProc(d, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0), TRUE);
    EXPECT_EQ(d->result, 1);
    d->ended = false;
    // Any other command and WM_CLOSE are left unhandled and do not end the dialog.
    EXPECT_EQ(AboutCtrlDlgProc(d, WM_COMMAND, MAKEWPARAM(7, BN_CLICKED), 0), FALSE);
    EXPECT_EQ(AboutCtrlDlgProc(d, WM_CLOSE, 0, 0), FALSE);
    EXPECT_FALSE(d->ended);
    DestroyFakeDialog(d);
}

TEST_F(QNImgDialogs, ControlDialogKeepsTheReaderAndAnswersItsButtons) {
    const struct {
        int button; // 0: no press, the dialog is not confirmed
        BOOL result;
    } cases[] = {{1, TRUE}, {2, FALSE}, {0, FALSE}};
    for (const auto& c : cases) {
        LONG_PTR userData = 0;
        DialogScript::Push([&](HWND d) { userData = GetWindowLongPtr(d, GWLP_USERDATA); });
        if (c.button)
            DialogScript::Click(c.button);
        // Button 1 confirms. Button 2 or no press returns FALSE. In every case the dialog, from
        // template 102, holds the reader's address in its user data.
        EXPECT_EQ(reader.ShowControl(parent, 0), c.result) << c.button;
        EXPECT_EQ(DialogScript::LastTemplate(), 102);
        EXPECT_EQ(userData, reinterpret_cast<LONG_PTR>(&reader));
    }
}

} // namespace
