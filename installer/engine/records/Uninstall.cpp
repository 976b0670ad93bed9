// The uninstall pass: undoes an installation from its action log and backup file.
#include "installer/engine/Installer.h"
#include "installer/engine/ListText.h"

#include "installer/engine/EngineText.h"
#include "installer/engine/InstallPaths.h"
#include "installer/engine/UiHandler.h"
#include "installer/engine/records/ActionLog.h"
#include "installer/engine/records/BackupFile.h"
#include "installer/engine/records/RecordFields.h"
#include "installer/engine/records/StagedFile.h"
#include "platform/os/File.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

enum : int { kPathLimit = 511 };

// A directory chain the installation made: the directory and how many levels of it, innermost
// first, were created.
struct DirectoryRecord {
    std::string directory;
    int levels;
};

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

// The field of a sub-record ("KIND\tfield...") at this index, counted from the kind, as the
// record's writer gave it (escapes undone); empty when there is none.
std::string subRecordField(const char* record, int index) {
    std::vector<std::string> fields;
    actionlog::splitFields(record, fields);
    return static_cast<size_t>(index) < fields.size() ? fields[static_cast<size_t>(index)]
                                                      : std::string();
}

// At most `limit` bytes from the start of a file (never through a link).
std::string readSmallFile(const char* path, size_t limit) {
    std::string bytes(limit, '\0');
    const int fd = os::openForReading(path);
    if (fd < 0)
        return {};
    const long n = os::readSome(fd, bytes.data(), limit);
    os::closeDescriptor(fd);
    bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return bytes;
}

// A backup file that a run which died at once left shorter than its header: nothing was saved
// in it, so there is nothing to put back.
bool isBackupCutInItsHeader(const std::string& path) {
    const FileFacts facts = fileFacts(path.c_str());
    if (!facts.isRegular || facts.size >= BackupFile::kHeaderSize)
        return false;
    const std::string bytes = readSmallFile(path.c_str(), BackupFile::kHeaderSize);
    return bytes.size() == static_cast<size_t>(facts.size) &&
           std::memcmp(bytes.data(), BackupFile::kHeaderText, bytes.size()) == 0;
}

class UninstallPass {
public:
    UninstallPass(Installer& installer, UiHandler* ui) : installer_(installer), ui_(ui) {
        // The pass's own lines (files, directories, restores) go to no file.
        logger_.setFlags(Logger::kShowCounter | Logger::kShowTime);
    }

    Logger& logger() { return logger_; }

    void status(const char* text) {
        if (ui_)
            ui_->setStatusText(text);
    }

    // Reads every remaining record; undoRecords then undoes them newest first: a file installed
    // twice, or a variable changed twice, ends as it was before the first change. The files the
    // uninstall itself needs (the uninstaller the entry runs, the description and the records) go
    // last, whatever their place in the log, so that an uninstall that is interrupted can be run
    // again.
    void readRecords(BufferedFile& log) {
        std::string line;
        bool unusable = false;
        while (actionlog::readWholeLine(log, line, &unusable)) {
            if (unusable)
                continue;
            actionlog::trimTrailingSpace(line);
            records_.push_back(line);
        }
    }

    // The paths the records change, as the system names them: the only ones the backup may
    // put back.
    std::set<std::string> namedPaths() const {
        std::set<std::string> paths;
        for (const std::string& record : records_) {
            const char* line = record.c_str();
            if (actionlog::startsWith(line, actionlog::kFile) ||
                actionlog::startsWith(line, actionlog::kIni) ||
                actionlog::startsWith(line, actionlog::kShortcut))
                paths.insert(
                    os::toNativePath(subRecordField(actionlog::skipField(line), 1).c_str()));
        }
        return paths;
    }

    void undoRecords() {
        const std::vector<std::string>& records = records_;
        for (const std::string& record : records) {
            if (actionlog::startsWith(record.c_str(), actionlog::kDir))
                handleRecord(record.c_str());
        }
        std::vector<size_t> own;
        for (size_t k = records.size(); k-- > 0;) {
            if (actionlog::startsWith(records[k].c_str(), actionlog::kDir))
                continue;
            if (isOwnFile(records[k].c_str()))
                own.push_back(k);
            else
                handleRecordAt(records, k);
        }
        for (const size_t k : own) {
            ownRecords_.push_back(records[k]);
            const char* rest = actionlog::skipField(records[k].c_str());
            ownFiles_.push_back(os::toNativePath(subRecordField(rest, 1).c_str()));
        }
        mayNotHaveHappened_ = false;
    }

    // The files the uninstall runs from go last: the entry first, so that there is no moment
    // in which it names a program that is gone, then the files, then the folders that held
    // them. After a failure all of them stay, so that the uninstall can be run again.
    void removeOwnFiles() {
        std::vector<std::string> nativeFolders;
        for (const std::string& folder : heldFolders_)
            nativeFolders.push_back(os::toNativePath(folder.c_str()));
        if (ownRecords_.empty() ||
            !installer_.releaseUninstallEntry(failed_, ownFiles_, nativeFolders))
            return;
        for (const std::string& record : ownRecords_)
            handleRecord(record.c_str());
        installer_.ownFilesRemoved();
        ownFiles_.clear();
        const std::vector<std::string> folders = std::move(heldFolders_);
        for (const std::string& folder : folders)
            removeDirectory(folder);
    }

    void fail() { failed_ = true; }
    // What the uninstall leaves on purpose.
    void keep(const std::string& path) {
        if (!path.empty())
            kept_.insert(os::toNativePath(path.c_str()));
    }
    void setUnfinishedRun(bool unfinished) { unfinishedRun_ = unfinished; }
    void refuse(const std::string& what) {
        list("FAILED to undo " + what + " (not a safe absolute path)");
        logger_.logLine("Refused: %s", what.c_str());
        failed_ = true;
    }

    void removeDirectories() {
        for (size_t k = directories_.size(); k-- > 0;) {
            std::string text = directories_[k].directory;
            int levels = directories_[k].levels;
            if (text.empty() || levels < 1)
                continue;
            if (!isUndoablePath(text.c_str())) {
                refuse(text);
                continue;
            }
            if (!isSeparator(text.back()))
                removeDirectory(text);
            for (size_t at = text.size() - 1; at > 0 && levels > 0; --at) {
                if (!isSeparator(text[at]))
                    continue;
                text.resize(at);
                removeDirectory(text);
                --levels;
            }
        }
    }

    void finish() {
        logger_.close();
        if (environmentChanged_) {
            status("Updating environment");
            installer_.broadcastEnvironmentChange();
        }
        status(failed_ ? "There were errors during the uninstall."
                       : "The uninstall was successful.");
    }

    bool failed() const { return failed_; }

private:
    void list(const std::string& text) { addListText(ui_, text); }

    void pump() {
        if (ui_)
            ui_->fileProgress(nullptr, nullptr, 0, 0);
    }

    // Whether the record creates one of the files the uninstall itself runs from.
    bool isOwnFile(const char* line) {
        if (!actionlog::startsWith(line, actionlog::kFile))
            return false;
        const char* rest = actionlog::skipField(line);
        if (!actionlog::startsWith(rest, actionlog::kCreate))
            return false;
        const std::string path = os::toNativePath(subRecordField(rest, 1).c_str());
        using Getter = int (Installer::*)(char*, int);
        for (const Getter getter :
             {&Installer::getUninstallCmd, &Installer::getUninstallXmlFile,
              &Installer::getInstallLogFile, &Installer::getInstallBackupFile}) {
            char text[kPathLimit + 1] = {};
            if ((installer_.*getter)(text, sizeof text) == 0 && text[0] != '\0') {
                collapsePathSeparators(text);
                if (os::toNativePath(text) == path)
                    return true;
            }
        }
        return false;
    }

    // A run that died while it wrote a file beside this one left its staging file there.
    static void tidyBeside(const std::string& path) {
        if (isUndoablePath(path.c_str()))
            removeAbandonedStagingFiles(path.c_str());
    }

    // An interrupted run records each change before it makes it: its newest change may never
    // have been made.
    void handleRecordAt(const std::vector<std::string>& records, size_t k) {
        mayNotHaveHappened_ = unfinishedRun_ && k + 1 == records.size();
        handleRecord(records[k].c_str());
    }

    void handleRecord(const char* line) {
        const char* rest = actionlog::skipField(line);
        if (actionlog::startsWith(line, actionlog::kFile))
            tidyBeside(subRecordField(rest, 1));
        else if (actionlog::startsWith(line, actionlog::kIni) ||
                 actionlog::startsWith(line, actionlog::kShortcut))
            tidyBeside(subRecordField(rest, 1));
        if (actionlog::startsWith(line, actionlog::kDir)) {
            int levels = 0;
            if (std::sscanf(rest, "%d", &levels) != 1)
                levels = 0;
            directories_.push_back({actionlog::skipField(rest), levels});
        } else if (actionlog::startsWith(line, actionlog::kFile)) {
            if (actionlog::startsWith(rest, actionlog::kCreate)) {
                const char* fields = actionlog::skipField(rest);
                deleteCreatedFile(subRecordField(fields, 0), subRecordField(fields, 1));
            }
        } else if (actionlog::startsWith(line, actionlog::kReg)) {
            // Nothing writes registry records; there is nothing to undo.
        } else if (actionlog::startsWith(line, actionlog::kEnv)) {
            // A change that may never have been made is undone without a report: its undo
            // fails when it was not.
            undone(
                installer_.restoreEnvironmentVariable(rest, mayNotHaveHappened_ ? nullptr : ui_));
            environmentChanged_ = true;
        } else if (actionlog::startsWith(line, actionlog::kIni)) {
            const std::string kind = subRecordField(rest, 0);
            if ((kind.compare(0, 7, "REPLACE") == 0 || kind.compare(0, 6, "CREATE") == 0) &&
                !isUndoablePath(subRecordField(rest, 1).c_str()))
                refuse(subRecordField(rest, 1));
            else
                undone(installer_.restoreIniEntry(rest, mayNotHaveHappened_ ? nullptr : ui_));
        } else if (actionlog::startsWith(line, actionlog::kShortcut)) {
            const bool created = subRecordField(rest, 0).compare(0, 6, "CREATE") == 0;
            const std::string link = subRecordField(rest, 1);
            if (created && !isUndoablePath(link.c_str()))
                refuse(link);
            else if (created && leftAsChanged(link, subRecordField(rest, 2)))
                return;
            else if (!mayNotHaveHappened_ || fileFacts(link.c_str()).exists)
                undone(installer_.removeShortcut(rest, ui_));
        }
    }

    // A change that could not be undone fails the uninstall as a file would: its FAILED line
    // never stands beside a success. The undo of a change that may never have been made fails
    // when it was not, which is no failure.
    void undone(bool ok) {
        if (!ok && !mayNotHaveHappened_)
            failed_ = true;
    }

    // A file the installation made that the user has changed since (its record's sum no longer
    // matches) stays as the user left it, which is no failure: true when it is left so. A run
    // that never finished handed no file to the user: a sum that does not match there is a
    // write the run's death cut short.
    bool leftAsChanged(const std::string& file, const std::string& sumField) {
        const char* path = file.c_str();
        const FileFacts facts = fileFacts(path);
        uint32_t sum = 0;
        if (!facts.exists || unfinishedRun_ || !actionlog::parseSum(sumField, &sum) ||
            (facts.isRegular && currentChecksum(path) == sum))
            return false;
        list(std::string("Left ") + path);
        logger_.logLine("File: %s (changed since the installation; left)", path);
        keep(path);
        return true;
    }

    // A created file goes unless the user changed it since.
    void deleteCreatedFile(const std::string& file, const std::string& sumField) {
        const char* path = file.c_str();
        if (!isUndoablePath(path)) {
            refuse(path);
            return;
        }
        pump();
        if (leftAsChanged(file, sumField))
            return;
        if (deleteFile(path)) {
            list(std::string("Delete ") + path);
            logger_.logLine("File: %s (ok)", path);
        } else if (!fileFacts(path).exists) {
            // Never made (the run died before it), or removed by an uninstall that was
            // interrupted and is run again: nothing is left to undo.
            logger_.logLine("File: %s (not there)", path);
        } else {
            list(std::string("FAILED to delete ") + path);
            logger_.logLine("File: %s (failed)", path);
            failed_ = true;
        }
    }

    // A directory that could not be removed only because it holds what the uninstall leaves on
    // purpose (the installation's records, files the user changed, folders left for the same
    // reason) is left too, and that is no failure.
    void removeDirectory(const std::string& directory) {
        // A folder that still holds a file the uninstall runs from waits for that file.
        const std::string native = os::toNativePath(directory.c_str()) + "/";
        for (const std::string& own : ownFiles_) {
            if (own.compare(0, native.size(), native) == 0) {
                heldFolders_.push_back(directory);
                return;
            }
        }
        const bool removed = removeEmptyDirectory(directory.c_str());
        if (!removed && !fileFacts(directory.c_str()).exists) {
            logger_.logLine("Dir: %s (not there)", directory.c_str());
            return;
        }
        const bool left = !removed && holdsOnlyKept(directory);
        logger_.logLine("Dir: %s (%s)", directory.c_str(),
                        removed ? "ok"
                        : left  ? "left"
                                : "failed");
        pump();
        if (left) {
            list("Left " + directory);
            keep(directory);
            return;
        }
        list((removed ? "Remove " : "FAILED to remove ") + directory);
        if (!removed)
            failed_ = true;
    }

    bool holdsOnlyKept(const std::string& directory) const {
        std::error_code error;
        std::filesystem::directory_iterator it(os::toNativePath(directory.c_str()), error);
        if (error)
            return false;
        bool any = false;
        for (; it != std::filesystem::directory_iterator(); it.increment(error)) {
            if (error || kept_.count(it->path().string()) == 0)
                return false;
            any = true;
        }
        return any && !error;
    }

    Installer& installer_;
    UiHandler* ui_;
    FileLogger logger_;
    std::vector<DirectoryRecord> directories_;
    std::vector<std::string> records_;
    std::set<std::string> kept_;
    bool unfinishedRun_ = false;
    bool mayNotHaveHappened_ = false;
    std::vector<std::string> ownRecords_;  // records of the files the uninstall runs from
    std::vector<std::string> ownFiles_;    // their paths as the system names them
    std::vector<std::string> heldFolders_; // folders that wait for them, innermost first
    bool failed_ = false;
    bool environmentChanged_ = false;
};

// The backup's path: the one given, else the log's next line (line 2). A path cut to its buffer
// would name another file: such a backup is not read.
std::string backupPathOf(BufferedFile& log, const char* given) {
    std::string backup;
    if (given != nullptr) {
        backup = given;
    } else {
        bool unusable = false;
        actionlog::readWholeLine(log, backup, &unusable);
        actionlog::trimTrailingSpace(backup);
    }
    if (backup.size() > kPathLimit)
        backup.clear();
    return backup;
}

void listFailure(UiHandler* handler, const std::string& text) {
    addListText(handler, text);
}

// A log or backup that another user owns or that others can write could name any file. Each is
// judged at its name (a link there is refused) and by the very file that is read; the backup is
// opened here for that. False, with the failure listed, when either is refused.
bool recordsTrusted(BufferedFile& log, const std::string& backup, BackupFile& restore,
                    bool* backupPresent, bool* backupOpen, UiHandler* handler) {
    std::string why;
    if (!log.path().empty() && (!isPrivateFile(log.path().c_str(), &why) || !log.isPrivate(&why))) {
        listFailure(handler, "FAILED to use the action log " + log.path() + ": " + why);
        return false;
    }
    *backupPresent = fileFacts(backup.c_str()).exists;
    *backupOpen = *backupPresent && restore.openRead(backup.c_str()) == 0;
    if (*backupPresent &&
        (!isPrivateFile(backup.c_str(), &why) || (*backupOpen && !restore.isPrivate(&why)))) {
        listFailure(handler, "FAILED to use the backup file " + backup + ": " + why);
        return false;
    }
    return true;
}

// The installation's records stay where the description put them; at their own places a run that
// died while it moved them left its copies, which go.
void keepRecords(Installer& installer, UninstallPass& pass, const BufferedFile& log,
                 const std::string& backup) {
    pass.keep(backup);
    char recordName[kPathLimit + 1];
    if (installer.getInstallLogFile(recordName, sizeof recordName) == 0)
        pass.keep(recordName);
    if (!log.path().empty())
        pass.keep(log.path());
    for (const auto getter : {&Installer::getInstallLogFile, &Installer::getInstallBackupFile}) {
        char text[kPathLimit + 1] = {};
        if ((installer.*getter)(text, sizeof text) == 0 && isUndoablePath(text))
            removeAbandonedStagingFiles(text);
    }
}

// The walk: the backup puts back what the log's changes wrote over, then the records are undone
// newest first, the directories removed and the files the uninstall runs from last. Answers
// whether a backup record's content could not be written back (a loss).
bool walkRecords(UninstallPass& pass, BufferedFile& log, BackupFile& restore, bool backupPresent,
                 bool backupOpen, const std::string& backup, bool unfinishedRun,
                 UiHandler* handler) {
    pass.readRecords(log);
    // A backup record puts back only what a change of the log wrote over.
    restore.restoreOnly(pass.namedPaths(), unfinishedRun);
    bool restoreFailed = true;
    if (backupOpen) {
        if (restore.restoreAll(pass.logger(), handler) != 0 || restore.restoreFailures() > 0)
            pass.fail();
        // A backup cut short by a run that died holds whole records up to the cut; only a
        // record whose content could not be written back is a loss.
        restoreFailed = restore.restoreFailures() > 0;
    } else if (backupPresent && !isBackupCutInItsHeader(backup)) {
        pass.fail(); // a backup this installer did not write, or one it cannot read
    } else {
        restoreFailed = false; // nothing was saved, nothing to put back
    }
    restore.close();
    pass.status("Uninstalling");
    pass.undoRecords();
    pass.removeDirectories();
    pass.removeOwnFiles();
    return restoreFailed;
}

} // namespace

int Installer::uninstallFromLog(UiHandler* handler, const char* backupPath) {
    BufferedFile* log = archive_.uninstallFile();
    restoreFailed_ = true; // until the backup has been put back
    if (log == nullptr)
        return -1;
    const std::string backup = backupPathOf(*log, backupPath);

    UninstallPass pass(*this, handler);
    BackupFile restore;
    restore.setFinishingCutWrites(undoingUnfinishedRun_);
    bool backupPresent = false;
    bool backupOpen = false;
    if (!recordsTrusted(*log, backup, restore, &backupPresent, &backupOpen, handler)) {
        pass.fail();
        pass.finish();
        return -1;
    }

    readVariablesFromLog();
    pass.setUnfinishedRun(undoingUnfinishedRun_);
    keepRecords(*this, pass, *log, backup);
    // Nothing is removed before the pre-uninstall programs have ended: they may need the files.
    runActions(handler, "PreUninstall");

    restoreFailed_ = walkRecords(pass, *log, restore, backupPresent, backupOpen, backup,
                                 undoingUnfinishedRun_, handler);
    pass.finish();
    return pass.failed() ? -1 : 0;
}
