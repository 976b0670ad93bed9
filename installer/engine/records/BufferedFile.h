#pragma once
// A buffered file opened for reading in binary mode, read line by line: the action log while an
// installation is undone. Lines are read the way the C library's fgets reads them.
#include "platform/os/File.h"

#include <memory>
#include <string>

class BufferedFile {
public:
    BufferedFile() = default;
    ~BufferedFile() = default;
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;

    // Opens an existing file for reading; a file already open is closed first. False (with the
    // system's last error set) when it cannot be opened.
    bool open(const char* path);
    void close();
    bool isOpen() const { return file_.isOpen(); }
    // The name it was opened under (empty when closed).
    const std::string& path() const { return path_; }
    // Whether the file open here is this user's alone to write (os::File::isPrivate).
    bool isPrivate(std::string* why) const { return file_.isPrivate(why); }

    // Reads at most size - 1 bytes into line, stopping after a line feed, and terminates them.
    // Null (line untouched) when nothing could be read: at the end of the file, on a read error,
    // or when size is below 2.
    char* readLine(char* line, int size);

private:
    bool fill();

    enum : int { kBufferSize = 65536 };
    os::File file_;
    std::string path_;
    std::unique_ptr<char[]> buffer_;
    int begin_ = 0;
    int end_ = 0;
    bool eof_ = false;
};
