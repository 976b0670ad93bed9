#pragma once
// The install driver's file loop: installs the description's file table, each file whose own
// Condition and whose file set's Condition hold, with its action-log record and the backup of
// the content it replaces. run() answers whether anything failed.
//
// Files go in batches: each file's records are written and its content staged beside its
// destination (no name changes yet), then one sync of the log, one of the backup and one of each
// file system holding staged content puts all of them on the device, and only then do the files
// take their names, in table order. Every record is on the device before its change, as with a
// sync a file, at the cost of a few syncs a batch. What the handler sees is the same sequence of
// calls as one file at a time, played back when the batch is committed. A batch is committed at
// the latest kBatchTime after its first file, so that the list follows the copy closely; a large
// file makes a batch of its own. Meanwhile CopyProgress keeps the window answering and the bar
// moving.
//
// A file that cannot be installed as described is not written at all and is listed as
// "FAILED to Create <path>" or "FAILED to Overwrite <path>": its destination or content would
// be cut short, there is no content to put there, its old content could not be saved, or its
// record could not be kept. A non-zero answer from the handler's fileProgress (asked before a
// file takes its name) or addListLine (after) ends the loop there.
#include "installer/engine/CopyProgress.h"
#include "installer/engine/records/StagedFile.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

class ActionLogWriter;
class BackupFile;
class Installer;
class UiHandler;
struct FileRecord;

class FileLoop {
public:
    // The installer gives the table, the variables and the archive; the log and the backup are
    // the run's, open and with their heads on the device.
    FileLoop(Installer& installer, UiHandler* ui, BackupFile& backup, ActionLogWriter& log);
    FileLoop(const FileLoop&) = delete;
    FileLoop& operator=(const FileLoop&) = delete;

    // Installs the table once: true when anything failed.
    bool run();

private:
    enum : size_t { kBatchFiles = 1024, kBatchBytes = 64u << 20, kDirectLimit = 1u << 20 };
    enum : int {
        kDirectoryBuffer = 256, // a destination directory: 255 characters ...
        kPathBuffer = 512,      // ... and the path of a file in it
        kContentBuffer = 512,   // a file whose references are expanded
    };
    // Entries from this size on are inflated into their staging files piece by piece.
    enum : uint32_t { kStreamThreshold = 4u << 20 };
    static constexpr std::chrono::milliseconds kBatchTime{250};

    // One file of a batch: what was done for it so far and what the handler is still to see.
    struct Pending {
        const FileRecord* file = nullptr;
        int index = 0;
        std::string path;
        bool status = false;    // its path goes to the status line
        bool backedUp = false;  // a backup was tried: the pump and its list line are due
        std::string backupLine; // "Back up <path>" or the failure
        bool refused = false;   // not written at all: "FAILED to ..." is listed
        bool existed = false;
        bool executable = false;
        bool staged = false;  // its content waits beside the destination
        bool inPlace = false; // a file with other names: its content waits in `content`
        bool guarded = false; // what the uninstall runs or reads: never writable by others
        bool replacesRegular = false;
        mode_t oldMode = 0;
        int64_t createAt = -1; // its CREATE record in the log, while it may be taken back
        int64_t createEnd = -1;
        std::unique_ptr<StagedFile> file_; // null for a small new file written directly
        std::string content;               // a small new file's content, or one written in place
    };

    // What a file is to hold, and its check sum.
    struct NewContent {
        std::unique_ptr<StagedFile> staging;   // a large entry, inflated into its staging file
        std::unique_ptr<unsigned char[]> data; // any other entry, inflated whole
        char expanded[kContentBuffer];         // its text with its references expanded
        const unsigned char* bytes = nullptr;  // in `data` or `expanded`; null when streamed
        uint32_t length = 0;
        uint32_t sum = 0;
    };

    bool conditionHolds(const char* condition);
    void report(int count, int index);
    // A file that cannot be installed as described is not written at all: its destination or
    // content would be cut short, there is no content to put there, its old content could not
    // be saved, or its record could not be kept.
    void refuse(Pending& p, const std::string& path, bool existed);
    bool isInstalled(const FileRecord& file);
    // The folders the next files need are recorded, put on the device with one sync and made,
    // so that files going into many new folders wait for the device once a batch, not once a
    // folder. A folder that cannot be made here is left to the file's own turn.
    void prepareFolders(size_t from, size_t to);
    // Stages one file of the table (FileStaging.cpp), which then waits in the batch: its path
    // and folder, its content, the backup of what it replaces or its CREATE record, and its
    // place in the batch. A file refused on the way waits in the batch as refused.
    void stageFile(const FileRecord& file, int index, int count);
    // The file's path, its folder recorded and made: false when it is refused (so queued).
    bool resolvePath(Pending& p, char (&path)[kPathBuffer]);
    // What a refused file's line names when its folder could not be had in full.
    std::string cutDestinationName(const FileRecord& file);
    // The file's content from the archive: streamed into its staging file when large, else
    // inflated whole and its references expanded. False when it cannot be had in full.
    bool readContent(Pending& p, const char* path, const FileFacts& facts, int count,
                     NewContent& content);
    bool streamContent(const Pending& p, const char* path, int count, NewContent& content);
    bool extractContent(const FileRecord& file, NewContent& content);
    // What an existing file holds goes to the backup and its OVER record to the log; a new
    // file's CREATE record, with its content's sum, goes to the log. False when that failed.
    bool backUp(Pending& p, const char* path, uint32_t sum);
    bool recordCreation(Pending& p, const char* path, uint32_t sum);
    // The file joins the batch: written in place, written directly, or staged beside its name.
    void queue(Pending& p, const char* path, const FileFacts& facts, NewContent& content);
    // The file system of a file written directly, for the sync at the end.
    void noteFolder(const std::string& path);
    // One descriptor for each file system that holds staged content.
    void noteDevice(int fd);
    // A CREATE record whose file could not be named is taken back: a file that appeared there
    // meanwhile is not this installation's to delete. Later records of the batch move up.
    void takeBack(size_t at);
    // Puts the batch's records and contents on the device, then names the files and plays the
    // handler's calls back. False when the handler ends the file loop.
    bool commitBatch(int count);
    bool commitFile(size_t at, int count, bool safe);

    Installer& installer_;
    UiHandler* ui_;
    CopyProgress progress_{ui_};
    std::chrono::steady_clock::time_point batchStart_;
    BackupFile& backup_;
    ActionLogWriter& log_;
    std::string uninstaller_;
    std::string uninstallDescription_;
    std::vector<Pending> pending_;
    size_t pendingBytes_ = 0;
    size_t batchFiles_ = kBatchFiles;
    const mode_t plainMode_ = newFileMode(false);
    const mode_t executableMode_ = newFileMode(true);
    bool backedUp_ = false;
    bool stagedInBatch_ = false;
    std::set<std::string> ensured_; // folders that exist or were made by this run
    std::vector<dev_t> deviceIds_;
    std::vector<int> devices_;
    bool failed_ = false;
};
