#pragma once
// The backup file: the previous content of every file an installation overwrote, so that an
// uninstall can put it back. All integers are little-endian and fields follow each other
// without gaps:
//
//   header       39 bytes: "Dravo Software installer backup file.\n" and a NUL
//   file record  u16 L (name bytes, NUL included), the L name bytes, u64 old size, u32 check
//                sum of the content the installer put at that path, then the old size's bytes
//                of old content
//
// The name bytes are the path (at most 4096 characters) and its NUL, followed by the facets of
// what was at the path and another NUL: "<kind> <mode in octal> <owner uid> <group gid>", kind
// "file", "linked" (a file with other names, restored in place so that they see it) or "link"
// (a symbolic link, saved as the link: its content is the link's text). A reader that takes the
// name as a text sees the path alone; a record without facets (an older writer's) restores a
// file with the installed file's mode.
//   end record   u16 1 and one NUL (an empty name)
//
// A record is restored only when the file at its path still sums to the recorded check sum, so
// a file the user changed after the installation is left alone.
#include "common/ErrorMsg.h"
#include "common/PFileStream.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

class Logger;
class SourceFile;
class UiHandler;

// XORs the length / 4 little-endian 32-bit words of data into the accumulator, then each of the
// remaining bytes as a zero-extended value. Summing pieces whose lengths are multiples of 4 (all
// but the last) gives the same value as summing the whole. The accumulator starts at the
// content's length.
void xorChecksum(uint32_t& accumulator, const unsigned char* data, int32_t length);

// The xorChecksum of the regular file now at the path, starting at its size's low 32 bits; 0
// when there is none (a link at the name is not followed) or it cannot be opened. A failed or
// short read ends the sum where it is.
uint32_t currentChecksum(const char* path);

class BackupFile {
public:
    enum Mode : int { kClosed = 0, kReading = 1, kWriting = 2 };
    // The header's text; the header is these 38 characters and a NUL.
    static constexpr char kHeaderText[] = "Dravo Software installer backup file.\n";
    enum : int { kHeaderSize = 39, kMaxNameLength = 4096, kChunk = 32768 };

    BackupFile() = default;
    // Closes as close() does.
    ~BackupFile();
    BackupFile(const BackupFile&) = delete;
    BackupFile& operator=(const BackupFile&) = delete;

    // Creates (or empties) the file and writes the header; mode becomes kWriting either way. 0, or
    // -1 when the file cannot be created (a link at the name is not followed): every addFile then
    // fails.
    int openWrite(const char* path);
    // Appends the record of the file now at `path` with the check sum of its new content. An empty
    // chain means success; a failure leaves only whole records in the file and makes every later
    // addFile fail. A file that is itself a backup file (it begins with the header text) is not
    // copied and counts as success. A path longer than 4096 characters is refused without
    // touching the backup. A file that cannot be read, or a name that holds neither a file nor a
    // link, is a failure whatever its size: its content could not be put back.
    ErrorMessageChain addFile(const char* path, uint32_t checkSum);
    // Opens an existing backup file: 0 in mode kReading; -1 in mode kClosed when it cannot be
    // opened or does not begin with the header.
    int openRead(const char* path);
    // Reading: whether the very file being read is this user's alone to write (an untrusted
    // backup could name any file); false with the reason in *why.
    bool isPrivate(std::string* why) const { return stream_.isPrivate(why); }
    // Puts back every record's old content whose file still sums to the record's check sum
    // (empty old content too), newest record first, with one line on the logger and one list
    // line on the handler (may be null) per record. The old content is written beside the file
    // and renamed over it, with the recorded mode and the owner the file has; a link comes back
    // as a link and a file with other names is written in place. 0 at the end record; -1 when
    // not reading, or when the file ends or breaks off inside a record (the whole records before
    // it are still restored; the file a cut record names is not touched). Records whose content
    // could not be put back are counted in restoreFailures().
    int restoreFailures() const { return restoreFailures_; }
    int restoreAll(Logger& logger, UiHandler* ui);
    // A file with other names is written in place, and its restore too, so that a kill can cut
    // either short (leaving a start of the new content; see StagedFile::beginInPlace). Its record
    // is restored although its sum no longer matches when the file holds a start of the saved
    // content (a restore cut short) or, with this set, always: in the undo of a run that never
    // finished, whose own write it is.
    void setFinishingCutWrites(bool finishing) { finishingCutWrites_ = finishing; }
    // Makes restoreAll put back only records whose path is one of these (as the system names
    // them: '\\' turned into '/'). Any record whose path is not an absolute path without "..",
    // or (after this call) not one of these, is not touched: "FAILED to restore <path>: ..." is
    // listed and it counts as a failure. For the records of a run that died (`unfinishedRun`),
    // a path the log does not name is one whose change was never made (its record would have
    // come first): it is passed over, which is no failure.
    void restoreOnly(std::set<std::string> paths, bool unfinishedRun = false);
    // Writing: the end record goes at the current position and the file ends there. Any open file
    // is closed; mode kClosed, failed flag clear.
    void close();

    // Writing: what was written so far reaches the device. False when it cannot (or nothing is
    // being written).
    bool sync();

    int mode() const { return mode_; }
    bool failed() const { return failed_ != 0; }

private:
    struct Record {
        std::string name;
        uint64_t size;
        uint32_t savedSum;
        int64_t contentOffset;
        std::string facets; // behind the name's NUL: "<kind> <mode> <owner> <group>", or empty
    };
    ErrorMessageChain copyOldContent(SourceFile& source, int64_t size);
    void restoreRecord(Logger& logger, UiHandler* ui, const Record& record);
    bool isCutInPlaceWrite(const Record& record);
    // Whether the file at the record's name holds a start of its saved content (or all of it).
    bool holdsStartOfSavedContent(const Record& record);
    bool seekContent(const Record& record);

    PFileStream stream_;
    std::string path_;
    int mode_ = kClosed;
    int failed_ = 0;
    int restoreFailures_ = 0;
    bool finishingCutWrites_ = false;
    bool folderSynced_ = false;
    bool restricted_ = false;
    bool unnamedUntouched_ = false;
    std::set<std::string> restorable_;
};
