// The uninstall pass: undoes an installation from its action log and backup file.
#include "installer/engine/Installer.h"

#include "installer/engine/ActionLog.h"
#include "installer/engine/BackupFile.h"
#include "installer/engine/EngineText.h"
#include "installer/engine/InstallPaths.h"
#include "installer/engine/UiHandler.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

// kPathLimit bounds the backup path taken from the caller or the log; kListTextLimit bounds each
// line handed to the UI list.
enum : int { kPathLimit = 511, kListTextLimit = 511 };

// A directory chain the installation made: the directory and how many levels of it, innermost
// first, were created.
struct DirectoryRecord {
    std::string directory;
    // Parsed from the Dir record; 0 when its number is missing, and removeDirectories skips any
    // record below 1.
    int levels;
};

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

// Undoes the logged records one at a time, but only collects Dir records, so directories are
// removed after every file is gone. The caller's order is readRecords, then removeDirectories,
// then finish.
class UninstallPass {
public:
    UninstallPass(Installer& installer, UiHandler* ui) : installer_(installer), ui_(ui) {
        // The pass's own lines (files, directories, restores) go to no file.
        logger_.setFlags(Logger::kShowCounter | Logger::kShowTime);
    }

    // The backup restore writes into this same logger before any record is read, so all of the
    // uninstall's lines share one counter.
    Logger& logger() { return logger_; }

    void status(const char* text) {
        if (ui_)
            ui_->setStatusText(text);
    }

    // Reads until readWholeLine reports no more lines. A line flagged unusable is skipped whole,
    // and trailing space is cut so the last field holds no blanks.
    void readRecords(BufferedFile& log) {
        std::string line;
        bool unusable = false;
        while (actionlog::readWholeLine(log, line, &unusable)) {
            if (unusable)
                continue;
            actionlog::trimTrailingSpace(line);
            handleRecord(line.c_str());
        }
    }

    // Walks the records last to first, so directories logged later go first. A path without a
    // trailing separator is removed first, and that removal does not count against levels. Each
    // separator from the end then cuts off one level, which is removed in turn. For example,
    // "C:\A\B\" with 2 levels removes "C:\A\B", then "C:\A".
    void removeDirectories() {
        for (size_t k = directories_.size(); k-- > 0;) {
            std::string text = directories_[k].directory;
            int levels = directories_[k].levels;
            // An empty text would make text.size() - 1 wrap in the loop below.
            if (text.empty() || levels < 1)
                continue;
            if (!isSeparator(text.back()))
                removeDirectory(text);
            // Stopping before index 0 never cuts a path down to nothing at a leading separator.
            for (size_t at = text.size() - 1; at > 0 && levels > 0; --at) {
                if (!isSeparator(text[at]))
                    continue;
                text.resize(at);
                removeDirectory(text);
                --levels;
            }
        }
    }

    // The environment change is broadcast once, after every Env record has been restored, and only
    // when at least one was.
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
    void list(const std::string& text) {
        if (ui_)
            ui_->addListLine(nullptr, nullptr, text.substr(0, kListTextLimit).c_str(), 0, 0);
    }

    // Gives the UI handler a progress call with no names and zero counts before each file deletion
    // and directory removal.
    void pump() {
        if (ui_)
            ui_->fileProgress(nullptr, nullptr, 0, 0);
    }

    // The first field picks the kind and rest points past it. Dir is "<levels> <path>", and only
    // File Create records are undone. Env, Ini and Shortcut are passed to the installer with the
    // rest of the line, and unknown kinds are ignored.
    void handleRecord(const char* line) {
        const char* rest = actionlog::skipField(line);
        if (actionlog::startsWith(line, actionlog::kDir)) {
            int levels = 0;
            if (std::sscanf(rest, "%d", &levels) != 1)
                levels = 0;
            directories_.push_back({actionlog::skipField(rest), levels});
        } else if (actionlog::startsWith(line, actionlog::kFile)) {
            if (actionlog::startsWith(rest, actionlog::kCreate))
                deleteCreatedFile(actionlog::skipField(rest));
        } else if (actionlog::startsWith(line, actionlog::kReg)) {
            // Nothing writes registry records; there is nothing to undo.
        } else if (actionlog::startsWith(line, actionlog::kEnv)) {
            installer_.restoreEnvironmentVariable(rest, ui_);
            environmentChanged_ = true;
        } else if (actionlog::startsWith(line, actionlog::kIni)) {
            installer_.restoreIniEntry(rest, ui_);
        } else if (actionlog::startsWith(line, actionlog::kShortcut)) {
            installer_.removeShortcut(rest, ui_);
        }
    }

    // A failed deletion marks the pass failed but does not stop it, so the rest of the log is
    // still undone.
    void deleteCreatedFile(const char* path) {
        pump();
        if (deleteFile(path)) {
            list(std::string("Delete ") + path);
            logger_.logLine("File: %s (ok)", path);
        } else {
            list(std::string("FAILED to delete ") + path);
            logger_.logLine("File: %s (failed)", path);
            failed_ = true;
        }
    }

    void removeDirectory(const std::string& directory) {
        const bool removed = removeEmptyDirectory(directory.c_str());
        logger_.logLine("Dir: %s (%s)", directory.c_str(), removed ? "ok" : "failed");
        pump();
        list((removed ? "Remove " : "FAILED to remove ") + directory);
        if (!removed)
            failed_ = true;
    }

    // Shared with the restore and the Env, Ini and Shortcut calls, which receive the installer and
    // ui_.
    Installer& installer_;
    UiHandler* ui_;
    FileLogger logger_;
    std::vector<DirectoryRecord> directories_;
    // Set only by failed file deletions and directory removals; it picks finish's message and the
    // return value.
    bool failed_ = false;
    bool environmentChanged_ = false;
};

} // namespace

// Returns -1 at once when the archive has no uninstall file. Otherwise it returns -1 when any file
// deletion or directory removal failed, and 0 when none did.
int Installer::uninstallFromLog(UiHandler* handler, const char* backupPath) {
    BufferedFile* log = archive_.uninstallFile();
    if (log == nullptr)
        return -1;

    std::string backup;
    if (backupPath != nullptr) {
        backup = backupPath;
    } else {
        bool unusable = false;
        actionlog::readWholeLine(*log, backup, &unusable);
        actionlog::trimTrailingSpace(backup);
    }
    // A path cut to its buffer would name another file: such a backup is not read.
    if (backup.size() > kPathLimit)
        backup.clear();

    // The variables are read first, so the PreUninstall actions run with the installation's
    // variables set.
    readVariablesFromLog();
    runActions(handler, "PreUninstall");

    UninstallPass pass(*this, handler);
    {
        // The backup file is closed at the end of this block, before the log records are undone.
        // When openRead does not return 0, nothing is restored.
        BackupFile restore;
        if (restore.openRead(backup.c_str()) == 0)
            restore.restoreAll(pass.logger(), handler);
        restore.close();
    }
    pass.status("Uninstalling");
    pass.readRecords(*log);
    pass.removeDirectories();
    pass.finish();
    return pass.failed() ? -1 : 0;
}
