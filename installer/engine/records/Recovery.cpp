// The record keeper's recovery (RunRecords.h): undoing what an interrupted installation of the
// same product left. Its action log and backup file are still in the product's run folder, since
// only a run that ended moves them away.
#include "installer/engine/records/RunRecords.h"

#include "installer/engine/FileUtils.h"
#include "installer/engine/InstallPaths.h"
#include "installer/engine/UiHandler.h"
#include "installer/engine/records/ActionLog.h"
#include "installer/engine/records/RunFolder.h"
#include "installer/engine/records/StagedFile.h"
#include "installer/engine/records/UninstallLeftovers.h"

#include <cstring>
#include <string>

namespace {

constexpr const char* kUnfinished =
    "An earlier installation of %s did not finish.\nDo you want to undo the changes it made "
    "before this installation goes on?";

} // namespace

int RunRecords::recoverUnfinished(UiHandler* ui, const RunFolder& run) {
    // What runs that died were writing in the run folder (its lists of entry keys and
    // leftovers, its records) under staging names.
    removeAbandonedStagingFiles(run.log.c_str());
    // An uninstall that died after it let its entry go leaves its own files to this run.
    finishUninstallLeftovers(run, !installer_.isPreviousVersionInstalled());
    if (!fileFacts(run.log.c_str()).exists)
        return 0;
    // An earlier run whose uninstall entry is whole finished: its log already has its place
    // (the same file under a second name, or across file systems a whole copy), only the run
    // folder's name is left over, and a copy of the backup the move had not yet taken away. A
    // run that died while its entry was being written did not finish, whatever key it left.
    char text[512];
    const bool placed = installer_.getInstallLogFile(text, sizeof text) == 0 &&
                        std::strlen(text) < sizeof text - 1 &&
                        isSameFileOrCopy(run.log.c_str(), text);
    const std::string placedLog = placed ? text : "";
    if (placed && installer_.isUninstallEntryComplete()) {
        if (installer_.getInstallBackupFile(text, sizeof text) == 0 &&
            std::strlen(text) < sizeof text - 1 && fileFacts(run.backup.c_str()).exists &&
            isSameFileOrCopy(run.backup.c_str(), text))
            deleteFile(run.backup.c_str());
        deleteFile(run.log.c_str());
        return 0;
    }

    char name[512] = {};
    installer_.getFullName(name, sizeof name);
    char question[1024];
    boundedFormat(question, sizeof question, kUnfinished, name);
    if (ui == nullptr || !ui->messageBox(question, UiHandler::kYesNo)) {
        // Kept where no run looks for it again, so that nothing of it is lost.
        keepInRunFolder(run.log);
        if (fileFacts(run.backup.c_str()).exists)
            keepInRunFolder(run.backup);
        return 0;
    }

    auto reader = std::make_unique<BufferedFile>();
    if (!reader->open(run.log.c_str())) {
        keepInRunFolder(run.log);
        return 0;
    }
    // Lines 1 and 2 (the uninstall description and the backup's place); the backup is still in
    // the run folder unless the run had already moved it to that place.
    std::string line;
    bool unusable = false;
    actionlog::readWholeLine(*reader, line, &unusable);
    actionlog::readWholeLine(*reader, line, &unusable);
    actionlog::trimTrailingSpace(line);
    // Both come back into the run folder first: the folders they were moved to may be among
    // those the undo removes.
    if (!fileFacts(run.backup.c_str()).exists && !unusable && !line.empty() &&
        fileFacts(line.c_str()).isRegular)
        replaceByRename(line.c_str(), run.backup.c_str());
    else if (!unusable && !line.empty() && isSameFileOrCopy(run.backup.c_str(), line.c_str()) &&
             !isSameFile(run.backup.c_str(), line.c_str()))
        deleteFile(line.c_str()); // a move across file systems had copied it, not yet removed it
    if (!placedLog.empty())
        deleteFile(placedLog.c_str());

    // The undo reads the earlier run's variables; this run keeps its own.
    const VariableTable mine = installer_.variables();
    installer_.archive().setUninstallFile(std::move(reader));
    installer_.undoingUnfinishedRun_ = true;
    installer_.uninstallFromLog(ui, run.backup.c_str());
    installer_.undoingUnfinishedRun_ = false;
    installer_.archive().setUninstallFile(nullptr);
    installer_.variables() = mine;
    if (installer_.restoreFailed()) {
        // What the backup holds is still the user's: nothing of it goes, and nothing is
        // installed over it.
        installer_.setFailureReason(
            std::string("an earlier installation of ") + name +
            " did not finish and its changes could not all be undone; their "
            "records are kept in " +
            run.folder);
        return -1;
    }
    // The entry such a run began is not left to point at what was undone.
    if (placed)
        installer_.removeIncompleteUninstallEntry();

    deleteFile(run.backup.c_str());
    deleteFile(run.log.c_str());
    return 0;
}
