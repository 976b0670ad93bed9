#pragma once
// The host's image reader for the renderer's raw image files ("qnimg"): the size query and the
// load into a 16-bit RGBA storage (QNImgLoader.h). It cannot write: opening an output only
// records it. Failures are reported through the host's image-I/O error report: the generic
// error when the file cannot be opened or read, 13 when it is not a raw image file or has no
// usable size, 3 when no storage can be had, 12 when an output cannot be opened.
#include "plugins/rawimage/RIFile.h"
#include "standins/host/bmm/BitmapIO.h"

class BitmapIO_BMP : public BitmapIO {
public:
    BitmapIO_BMP() = default;

    int ExtCount() override { return 1; }
    // "qnimg" for 0, an empty text for any other index.
    const char* Ext(int index) override;
    const char* LongDesc() override { return "Quon image format"; }
    const char* ShortDesc() override { return "QNImg"; }
    const char* AuthorName() override;
    const char* CopyrightMessage() override;
    unsigned int Version() override { return 100; }
    int Capability() override { return BMMIO_READER | BMMIO_EXTENSION; }
    // The about box (dialog 101), modal over parent.
    void ShowAbout(HWND parent) override;
    // The control dialog (dialog 102), modal: TRUE when confirmed with control 1.
    BOOL ShowControl(HWND parent, DWORD flag) override;

    // Width and height from the file's first size tag; pixel aspect and gamma 1, alpha flag
    // set, type BMM_TRUE_64, custom values 0. The reader's RIFile is closed afterwards.
    BMMRES GetImageInfo(BitmapInfo* fbi) override;
    // The picture in a new storage; null on failure (the storage made is deleted), with the
    // failure reported and *status set to BMMRES_ERRORTAKENCARE.
    BitmapStorage* Load(BitmapInfo* fbi, BitmapManager* manager, BMMRES* status) override;
    // Records the output (information and map) and marks it open for writing; error 12 when an
    // output is already open or no map is given.
    BMMRES OpenOutput(BitmapInfo* fbi, Bitmap* map) override;
    // Writes nothing.
    BMMRES Write(int frame) override;
    // Ends an open output.
    int Close(int flag) override;

private:
    RIFile file_;
};

// The dialog procedures of the about box and the control dialog.
INT_PTR AboutCtrlDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
INT_PTR ControlCtrlDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
