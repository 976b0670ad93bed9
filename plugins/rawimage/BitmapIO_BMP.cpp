/*
 * Implements the host image reader for raw image files. GetImageInfo reads only the size tag
 * through the member RIFile. Load opens its own file stream and hands it to the raw image loader.
 * The output methods only record the target, and Close resets it.
 */
#include "plugins/rawimage/BitmapIO_BMP.h"

#include "common/PFileStream.h"
#include "plugins/rawimage/QNImgLoader.h"

namespace {

// The largest side that fits the WORD width and height.
constexpr int kMaxSide = 65535;

} // namespace

const char* BitmapIO_BMP::Ext(int index) {
    return index == 0 ? "qnimg" : "";
}

const char* BitmapIO_BMP::AuthorName() {
    return "Quon";
}

const char* BitmapIO_BMP::CopyrightMessage() {
    return "Quon raw image reader";
}

BMMRES BitmapIO_BMP::GetImageInfo(BitmapInfo* fbi) {
    if (!fbi)
        return BMMRES_ERRORTAKENCARE;
    // Open answers an empty chain on success; after any message the half-opened file is still
    // closed before the error is reported.
    if (!file_.Open(fbi->Name()).isEmpty()) {
        file_.Close();
        ProcessImageIOError(fbi);
        return BMMRES_ERRORTAKENCARE;
    }
    const INFOTAG* size = nullptr;
    if (file_.ReadHeader() == rawimage::HEADER_OK)
        size = file_.GetTag(file_.FindTag(rawimage::TAG_SIZE, 0));
    const int width = size ? size->w[2] : 0;
    const int height = size ? size->w[3] : 0;
    file_.Close();
    if (width <= 0 || width > kMaxSide || height <= 0 || height > kMaxSide) {
        ProcessImageIOError(fbi, BMMIOERR_BAD_FORMAT);
        return BMMRES_ERRORTAKENCARE;
    }
    fbi->SetWidth(static_cast<WORD>(width));
    fbi->SetHeight(static_cast<WORD>(height));
    fbi->SetAspect(1.0f);
    fbi->SetGamma(1.0f);
    fbi->SetFlags(MAP_HAS_ALPHA);
    fbi->SetType(BMM_TRUE_64);
    fbi->SetCustWidth(0);
    fbi->SetCustHeight(0);
    return BMMRES_SUCCESS;
}

BitmapStorage* BitmapIO_BMP::Load(BitmapInfo* fbi, BitmapManager* manager, BMMRES* status) {
    if (status)
        *status = BMMRES_SUCCESS;
    // Stays kLoadGeneric when fbi is null or the file cannot be opened, so those cases report the
    // generic error.
    int rc = rawimage::kLoadGeneric;
    BitmapStorage* storage = nullptr;
    if (fbi) {
        fbi->SetFlags(MAP_HAS_ALPHA);
        PFileStream stream;
        if (stream.openFile(fbi->Name(), os::GENERIC_READ, os::FILE_SHARE_READ, 0) == 0) {
            rc = rawimage::loadQNImg(stream, *fbi, manager, &storage);
            stream.close();
        }
    }
    if (rc == 0)
        return storage;
    if (status)
        *status = BMMRES_ERRORTAKENCARE;
    // The generic result is not a host error number, so it is reported without one; every other
    // code is passed through.
    if (rc == rawimage::kLoadGeneric)
        return ProcessImageIOError(fbi);
    return ProcessImageIOError(fbi, rc);
}

BMMRES BitmapIO_BMP::OpenOutput(BitmapInfo* fbi, Bitmap* output) {
    // A second OpenOutput without a Close in between fails.
    if (openMode != BMM_NOT_OPEN || !output || !fbi) {
        ProcessImageIOError(fbi, BMMIOERR_OPEN_OUTPUT);
        return BMMRES_ERRORTAKENCARE;
    }
    bi = *fbi;
    openMode = BMM_OPEN_W;
    map = output;
    return BMMRES_SUCCESS;
}

BMMRES BitmapIO_BMP::Write(int /*frame*/) {
    return BMMRES_SUCCESS;
}

int BitmapIO_BMP::Close(int /*flag*/) {
    openMode = BMM_NOT_OPEN;
    map = nullptr;
    return 1;
}
