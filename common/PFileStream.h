#pragma once
// PStream over a file. Open modes: 2 opens or creates, 3 creates or empties, any other value opens
// an existing file. Names are stored cut to 259 characters; a name that was cut is not opened
// (ERROR_FILENAME_EXCED_RANGE) rather than opening a different file.
#include "common/PStream.h"
#include "platform/os/File.h"

#include <cstdint>

class PFileStream : public PStream {
public:
    enum : int { kNameCapacity = 260 };

    // No file; access GENERIC_READ | GENERIC_WRITE, share FILE_SHARE_READ, open mode 2.
    PFileStream();
    // Closes a file still open.
    ~PFileStream() override;
    PFileStream(const PFileStream&) = delete;
    PFileStream& operator=(const PFileStream&) = delete;

    // Opens the stored name with the stored access, share and open mode; the open count rises.
    // A file already held is closed first, so a failed open (or create) leaves no file open.
    int open() override;
    // Closing a stream that holds no file reports ERROR_INVALID_HANDLE.
    int close() override;
    // Nonzero on success, 0 on failure: the one operation whose success is not 0.
    int flush() override;
    int write(const void* buffer, int length, int* bytesDone) override;
    int writeString(const char* text) override;
    int read(void* buffer, int length, int* bytesDone) override;
    int seekFromStart(uint32_t offsetLow, int32_t offsetHigh) override;
    int seekFromCurrent(uint32_t offsetLow, int32_t offsetHigh) override;
    int seekFromEnd(uint32_t offsetLow, int32_t offsetHigh) override;
    int64_t getSize() override;
    int truncate() override;
    int64_t tell() override;
    int atEnd() override;
    // The open count.
    int isOpen() override;

    // setFile, then open. Readers pass (name, os::GENERIC_READ, os::FILE_SHARE_READ, 0).
    virtual int openFile(const char* name, uint32_t access, uint32_t shareMode, int openMode);
    // Size of the first file matching name, -1 when none does; the stream itself is not used.
    virtual int64_t getFileSize(const char* name);
    // Stores the name and the open parameters; opens nothing; answers 0.
    virtual int setFile(const char* name, uint32_t access, uint32_t shareMode, int openMode);
    // Stores the name; append = 1 opens or creates the file and moves to its end, any other value
    // creates or empties it; read/write access either way. The stored access, share and open mode
    // are neither used nor changed.
    virtual int create(const char* name, int append);

    const char* fileName() const { return name_; }
    // Whether the file held open is this user's alone to write (os::File::isPrivate).
    bool isPrivate(std::string* why) const { return file_.isPrivate(why); }

private:
    void storeName(const char* name);
    int openWith(uint32_t access, uint32_t shareMode, os::Disposition disposition);

    int openCount_ = 0;
    char name_[kNameCapacity] = {};
    uint32_t access_;
    uint32_t shareMode_;
    int openMode_;
    os::File file_;
    bool nameCut_ = false;
};
