#pragma once
// Base of the host's image readers and writers. It holds the output picture's information, the
// open mode and the bitmap being written, and the image-I/O error report: readers report a
// failure with an error number or with no message (the host's generic input/output error), and
// the report records the last one.
#include "standins/host/BitmapInfo.h"
#include "standins/host/WinTypes.h"
#include "standins/host/bmm/BitmapStorage.h"
#include "standins/host/bmm/ImageIOCodes.h"

#include <string>

// The host's bitmap: the picture an image writer writes. Writers here only keep a pointer to it.
class Bitmap {
public:
    Bitmap() = default;
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;
    virtual ~Bitmap() = default;
};

// Capability bits.
constexpr int BMMIO_READER = 1 << 0;
constexpr int BMMIO_WRITER = 1 << 1;
constexpr int BMMIO_EXTENSION = 1 << 2;

// Error numbers of the image-I/O error report that readers use.
constexpr int BMMIOERR_MEMORY = 3;       // no storage for the picture
constexpr int BMMIOERR_OPEN_OUTPUT = 12; // an output cannot be opened
constexpr int BMMIOERR_BAD_FORMAT = 13;  // the file is not of the reader's format

struct ImageIOErrorReport {
    int count = 0;        // reports made so far
    bool generic = false; // the last was the generic input/output error (no message)
    int number = 0;       // its error number, 0 when it carried none
    std::string message;  // its message, when one was given
    std::string fileName; // the name in the picture information it was about
};

class BitmapIO {
public:
    BitmapIO() = default;
    virtual ~BitmapIO() = default;
    BitmapIO(const BitmapIO&) = delete;
    BitmapIO& operator=(const BitmapIO&) = delete;

    virtual int ExtCount() = 0;
    virtual const char* Ext(int index) = 0;
    virtual const char* LongDesc() = 0;
    virtual const char* ShortDesc() = 0;
    virtual const char* AuthorName() = 0;
    virtual const char* CopyrightMessage() = 0;
    virtual unsigned int Version() = 0;
    virtual int Capability() = 0;
    virtual void ShowAbout(HWND parent) = 0;
    // Answers whether the user confirmed the dialog.
    virtual BOOL ShowControl(HWND parent, DWORD flag) = 0;

    // Fills fbi with the size and format of the picture named in it.
    virtual BMMRES GetImageInfo(BitmapInfo* fbi) = 0;
    // Reads the picture named in fbi into a new storage of the manager; null on failure.
    virtual BitmapStorage* Load(BitmapInfo* fbi, BitmapManager* manager, BMMRES* status) = 0;
    virtual BMMRES OpenOutput(BitmapInfo* fbi, Bitmap* map) = 0;
    virtual BMMRES Write(int frame) = 0;
    virtual int Close(int flag) = 0;

    virtual void DeleteThis() { delete this; }

    // The error report: records the failure and answers null, for a reader's Load to return.
    BitmapStorage* ProcessImageIOError(BitmapInfo* bi, const char* message = nullptr);
    BitmapStorage* ProcessImageIOError(BitmapInfo* bi, int errorNumber);
    const ImageIOErrorReport& LastImageIOError() const { return report_; }

    const BitmapInfo& OutputInfo() const { return bi; }
    int OpenMode() const { return openMode; }
    Bitmap* OutputMap() const { return map; }

protected:
    BitmapInfo bi;
    int openMode = BMM_NOT_OPEN;
    Bitmap* map = nullptr;

private:
    ImageIOErrorReport report_;
};
