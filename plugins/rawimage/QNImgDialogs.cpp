// The reader's about box and control dialog. The library carries no dialog resources; the
// host shows what it has for the ids, driven by these procedures.
#include "plugins/rawimage/BMPClassDesc.h"
#include "plugins/rawimage/BitmapIO_BMP.h"
#include "standins/host/FakeWindow.h"

namespace {

constexpr int kAboutDialog = 101;
constexpr int kControlDialog = 102;
constexpr int kControlConfirm = 1;
constexpr int kControlCancel = 2;

} // namespace

INT_PTR AboutCtrlDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM /*lParam*/) {
    switch (message) {
    case WM_INITDIALOG:
        CenterWindow(dialog, GetParent(dialog));
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK:
            EndDialog(dialog, 1);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

INT_PTR ControlCtrlDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        SetWindowLongPtr(dialog, GWLP_USERDATA, lParam);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case kControlConfirm:
            EndDialog(dialog, 1);
            return TRUE;
        case kControlCancel:
            EndDialog(dialog, 0);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

void BitmapIO_BMP::ShowAbout(HWND parent) {
    DialogBoxParam(quonraw::moduleHandle(), kAboutDialog, parent, AboutCtrlDlgProc, 0);
}

BOOL BitmapIO_BMP::ShowControl(HWND parent, DWORD /*flag*/) {
    // A dialog that could not be shown (-1) is not a confirmation.
    return DialogBoxParam(quonraw::moduleHandle(), kControlDialog, parent, ControlCtrlDlgProc,
                          reinterpret_cast<LPARAM>(this)) == 1
               ? TRUE
               : FALSE;
}
