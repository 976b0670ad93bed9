// The run's record keeper (RunRecords.h): the record of each change the passes make, the backup
// of what a platform operation replaces whole, and the records' move to their places at the end.
#include "installer/engine/records/RunRecords.h"

#include "installer/engine/FileUtils.h"
#include "installer/engine/InstallPaths.h"
#include "installer/engine/ListText.h"
#include "installer/engine/UiHandler.h"
#include "installer/engine/records/ActionLog.h"
#include "installer/engine/records/BackupFile.h"
#include "installer/engine/records/RunFolder.h"
#include "installer/engine/records/StagedFile.h"

#include <cstring>
#include <string>

namespace {

enum : int { kNameBuffer = 512 }; // the description's names for the records

// The description's name for a kept file: empty when it names none (or names a variable that
// does not exist); *cut is set when the name did not fit. Neither an empty nor a cut name is
// ever used: it could be any other file's.
std::string keptName(int result, const char* text, bool* cut) {
    *cut = result == 0 && std::strlen(text) >= kNameBuffer - 1;
    if (result != 0 || *cut)
        return std::string();
    return text;
}

} // namespace

bool RunRecords::recordChange(const char* record) {
    if (recording_ == nullptr || pendingKeyword_ == nullptr)
        return true;
    if (!recording_->subRecord(pendingKeyword_, record) || !recording_->sync())
        return false;
    recordedEarly_ = true;
    return true;
}

Installer::NameState RunRecords::saveBeforeReplacing(const char* path, const std::string& content,
                                                     UiHandler* handler) {
    // Outside a recorded installation there is nothing to undo, and nothing to save for it.
    if (path == nullptr || !fileFacts(path).exists || recording_ == nullptr)
        return Installer::kNameFree;
    if (backup_ == nullptr)
        return Installer::kNameRefused;
    uint32_t sum = static_cast<uint32_t>(content.size());
    xorChecksum(sum, reinterpret_cast<const unsigned char*>(content.data()),
                static_cast<int32_t>(content.size()));
    if (handler)
        handler->fileProgress(nullptr, nullptr, 0, 0);
    ErrorMessageChain error = backup_->addFile(path, sum);
    const bool saved = error.isEmpty() && backup_->sync();
    if (handler) {
        std::string text = std::string("Back up ") + path;
        if (!error.isEmpty()) {
            char chain[512];
            error.toText(chain, sizeof chain);
            text = std::string("FAILED to back up ") + path + ": " + chain;
        } else if (!saved) {
            text = std::string("FAILED to back up ") + path + ": the backup cannot be written";
        }
        addListText(handler, nullptr, nullptr, text, 0, 0, nullptr);
    }
    return saved ? Installer::kNameSaved : Installer::kNameRefused;
}

void RunRecords::beginChange(ActionLogWriter& log, const char* keyword) {
    recording_ = &log;
    pendingKeyword_ = keyword;
    recordedEarly_ = false;
}

bool RunRecords::endChange() {
    const bool early = recordedEarly_;
    recording_ = nullptr;
    pendingKeyword_ = nullptr;
    recordedEarly_ = false;
    return early;
}

bool RunRecords::keep(UiHandler* ui, const RunFolder& run) {
    char text[kNameBuffer];
    bool logCut = false;
    bool backupCut = false;
    const std::string finalLog =
        keptName(installer_.getInstallLogFile(text, sizeof text), text, &logCut);
    const std::string finalBackup =
        keptName(installer_.getInstallBackupFile(text, sizeof text), text, &backupCut);
    bool kept = true;
    auto failure = [&](const std::string& what) {
        addListText(ui, nullptr, nullptr, "FAILED to " + what, 0, 0, nullptr);
        if (kept)
            installer_.setFailureReason("cannot " + what);
        kept = false;
    };
    if (logCut)
        failure("move the action log: the name given for it is too long");
    if (backupCut)
        failure("move the backup file: the name given for it is too long");
    // The records of an installed version that could not be removed hold what it saved of the
    // user's files: they are never replaced.
    if (kept && installer_.isPreviousVersionInstalled()) {
        for (const std::string& place : {finalBackup, finalLog}) {
            if (!place.empty() && fileFacts(place.c_str()).exists)
                failure("keep the records at " + place +
                        ": the installed previous version's records are there");
        }
    }
    if (!kept)
        return false;
    // Records are kept in a folder the installation made or found: it makes only the folders of
    // the files it installs, so a move into any other fails for want of the folder.
    auto missingFolder = [](const std::string& place) {
        const size_t slash = place.find_last_of("\\/");
        const std::string folder =
            slash == std::string::npos ? std::string() : place.substr(0, slash);
        if (folder.empty() || pathExists(folder.c_str()))
            return std::string();
        return ": the folder " + folder +
               " does not exist (an installation makes only the folders of the files it installs)";
    };
    // The backup first: while the log is still in the run folder, its second line names the
    // backup's new place, so an interruption from here on can still be undone.
    bool backupMoved = false;
    if (!finalBackup.empty()) {
        if (!replaceByRename(run.backup.c_str(), finalBackup.c_str()))
            failure("move the backup file to " + finalBackup + missingFolder(finalBackup));
        else
            backupMoved = true;
    }
    // The log gets its second name before it loses its first: there is no moment in which
    // nothing names it.
    bool logPlaced = false;
    if (kept && !finalLog.empty()) {
        if (!linkOver(run.log.c_str(), finalLog.c_str()))
            failure("move the action log to " + finalLog + missingFolder(finalLog));
        else
            logPlaced = true;
    }
    if (kept && !installer_.writeUninstallEntry() && !installer_.uninstallEntryProblem().empty())
        failure("write the uninstall entry: " + installer_.uninstallEntryProblem());
    if (!kept) {
        // Back into the run folder, from where the undo (or the next run) takes them.
        if (logPlaced)
            deleteFile(finalLog.c_str());
        if (backupMoved)
            replaceByRename(finalBackup.c_str(), run.backup.c_str());
        return false;
    }
    // Records that have no place named are kept where no run looks for them again.
    if (finalBackup.empty())
        keepInRunFolder(run.backup);
    if (logPlaced)
        deleteFile(run.log.c_str());
    else
        keepInRunFolder(run.log);
    return true;
}

// What the installer's own interface names of its keeper.

bool Installer::recordChange(const char* record) {
    return records_->recordChange(record);
}

bool Installer::recordsChanges() const {
    return records_->recordsChanges();
}

Installer::NameState Installer::saveBeforeReplacing(const char* path, const std::string& content,
                                                    UiHandler* handler) {
    return records_->saveBeforeReplacing(path, content, handler);
}

int Installer::recoverUnfinishedRun(UiHandler* handler, const RunFolder& run) {
    return records_->recoverUnfinished(handler, run);
}
