// The reader's about box and control dialog.
#include "plugins/rawimage/BitmapIO_BMP.h"

void BitmapIO_BMP::ShowAbout(HWND) {}

BOOL BitmapIO_BMP::ShowControl(HWND, DWORD) {
    return FALSE;
}
