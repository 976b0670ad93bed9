// The install driver: one synchronous call that removes a previous version when asked, installs
// the description's files with their action-log records and backups, applies the environment,
// .ini and shortcut passes, and then keeps the result or undoes it.
//
// Nothing is lost to a crash: every record is on disk before its change, the log reaches the
// device before the first change of each pass and before the uninstall entry, new content is
// written beside its file and renamed into place whole, and the log and backup live in the
// product's run folder (RunFolder.h) until the uninstall entry names them, so that the next run
// finds and undoes what an interrupted run left.
#include "installer/engine/Installer.h"

#include "installer/engine/FileLoop.h"
#include "installer/engine/FileUtils.h"
#include "installer/engine/InstallPaths.h"
#include "installer/engine/ListText.h"
#include "installer/engine/UiHandler.h"
#include "installer/engine/records/ActionLog.h"
#include "installer/engine/records/BackupFile.h"
#include "installer/engine/records/BufferedFile.h"
#include "installer/engine/records/RunFolder.h"
#include "installer/engine/records/RunRecords.h"
#include "installer/engine/records/VariableLog.h"

#include <memory>
#include <string>

namespace {

constexpr const char* kPreviousVersion =
    "A previous version of %s is already installed. This version must be\nuninstalled before "
    "the installation can continue.\n\nPress Ok to uninstall the previous version or Cancel to "
    "abort the installation.";
constexpr const char* kPreviousNotRemoved =
    "The previous version was not uninstalled properly.\nPress Ok to continue this installation "
    "or Cancel to abort.";
constexpr const char* kUndoQuestion = "An error occurred during the installation.\nDo you want to "
                                      "undo changes made to your system?\n";
constexpr const char* kNotUndoable =
    "The installation cannot use the path %s: a path must be absolute and without \"..\", or "
    "it could not be uninstalled.\nNothing was changed.";
constexpr const char* kNoRecords =
    "The installation cannot keep its records of the changes it makes (%s).\nNothing was "
    "changed.";
constexpr const char* kBackslashName =
    "The installation cannot use %s: its name holds a backslash, which the installer takes for "
    "a separator between folders.\nNothing was changed.";
constexpr const char* kNothingChanged = "The installation cannot go on: %s.\nNothing was changed.";

enum : int { kNameBuffer = 512 }; // temporary names and the description's file names

} // namespace

int Installer::extractEntryData(const char* key, int32_t* size,
                                std::unique_ptr<unsigned char[]>& data) {
    data.reset();
    if (key == nullptr || archive_.findArchiveEntry(key) < 0)
        return -1;
    if (size)
        *size = 0;
    uint32_t length = 0;
    data = archive_.extractEntry(key, &length);
    if (!data || length > 0x7FFFFFFFu) {
        data.reset();
        return -1;
    }
    if (size)
        *size = static_cast<int32_t>(length);
    return 0;
}

int Installer::writeVariablesToLog(ActionLogWriter& log) {
    // Every variable, whatever its text holds: a line of escaped fields gives back what a plain
    // one could not.
    bool written = log.line("NUMVARS\t" + std::to_string(variables_.count()));
    for (const VariableRecord& variable : variables_.records())
        written = written && log.line(variableRecord(variable.name, variable.value));
    return written ? 0 : -1;
}

// Tells the user why the installation does not go on, and keeps the reason for the program's
// exit message.
void Installer::refuseInstall(UiHandler* ui, const std::string& reason, const char* format,
                              const std::string& detail) {
    setFailureReason(reason);
    refusedBeforeChange_ = true;
    char text[1024];
    boundedFormat(text, sizeof text, format, detail.c_str());
    ui->messageBox(text, UiHandler::kOk);
}

int Installer::performInstall(UiHandler* ui, int /*unused*/) {
    if (ui == nullptr || !placesAreUsable(ui))
        return -1;
    RunFolder run;
    char name[kNameBuffer] = {};
    getFullName(name, sizeof name);
    RunFolderLock lock;
    if (!takeRunFolder(ui, name, run, lock) || !previousVersionRemoved(ui, name))
        return -1;
    ActionLogWriter log;
    BackupFile backup;
    if (!startRecords(ui, run, log, backup))
        return -1;
    const bool failed = installEverything(ui, log, backup);
    return finishInstall(ui, run, name, failed);
}

bool Installer::placesAreUsable(UiHandler* ui) {
    // The places the uninstall entry names must be ones the uninstall can act on; otherwise
    // nothing is done at all.
    char place[kNameBuffer];
    for (int (Installer::*text)(char*, int) :
         {&Installer::getInstallLogFile, &Installer::getInstallBackupFile,
          &Installer::getUninstallCmd, &Installer::getUninstallXmlFile}) {
        if ((this->*text)(place, sizeof place) == 0 && place[0] != '\0' && !isUndoablePath(place)) {
            refuseInstall(ui,
                          std::string("the path ") + place +
                              " is not absolute or holds \"..\": a path must be absolute and "
                              "without \"..\", or it could not be uninstalled; nothing was changed",
                          kNotUndoable, place);
            return false;
        }
    }

    // A folder whose name holds a backslash (a legal name here) would be taken for two: the
    // installation would go into a tree beside it.
    for (const VariableRecord& variable : variables_.records()) {
        const std::string folder = nameWithBackslash(variable.value);
        if (folder.empty())
            continue;
        // Like every refusal before a change, it ends the run as one that changed nothing.
        refuseInstall(ui,
                      "the name of " + folder +
                          " holds a backslash, which the installer takes for a separator between "
                          "folders; nothing was changed",
                      kBackslashName, folder);
        return false;
    }
    return true;
}

bool Installer::takeRunFolder(UiHandler* ui, const char* name, RunFolder& run,
                              RunFolderLock& lock) {
    std::string problem;
    if (!getRunFolder(name, run, &problem)) {
        refuseInstall(ui, "it cannot keep its records of the changes it makes (" + problem + ")",
                      kNoRecords, problem);
        return false;
    }
    // One run of a product at a time: another run's live records are never taken for an
    // interrupted run's.
    if (!lock.acquire(run, runLockWait(), &problem) ||
        !lockProduct(runFolderKey(name), runLockWait(), &problem)) {
        const std::string reason =
            std::string("another installation of ") + name + " is running (" + problem + ")";
        refuseInstall(ui, reason, kNothingChanged, reason);
        return false;
    }
    if (records_->recoverUnfinished(ui, run) != 0) {
        ui->messageBox((failureReason() + ".").c_str(), UiHandler::kOk);
        return false;
    }
    return true;
}

bool Installer::previousVersionRemoved(UiHandler* ui, const char* name) {
    if (!isPreviousVersionInstalled())
        return true;
    char text[kNameBuffer];
    boundedFormat(text, sizeof text, kPreviousVersion, name);
    if (!ui->messageBox(text, UiHandler::kOkCancel)) {
        cancelled_ = 1;
        return false;
    }
    if (runPreviousUninstaller() && !isPreviousVersionInstalled())
        return true;
    // Going on would install over files whose saved content the previous version's records
    // still hold: only a user who is asked may choose that.
    if (!ui->asksTheUser()) {
        const std::string reason =
            std::string("the previous version of ") + name + " could not be uninstalled";
        refuseInstall(ui, reason, kNothingChanged, reason);
        return false;
    }
    if (!ui->messageBox(kPreviousNotRemoved, UiHandler::kOkCancel)) {
        cancelled_ = 1;
        return false;
    }
    return true;
}

bool Installer::startRecords(UiHandler* ui, const RunFolder& run, ActionLogWriter& log,
                             BackupFile& backup) {
    // Both files are made, and the log's head is written and on the device, before anything
    // changes; without them nothing could be undone, so nothing is done.
    std::string problem;
    char uninstallXml[kNameBuffer];
    getUninstallXmlFile(uninstallXml, sizeof uninstallXml);
    char backupText[kNameBuffer];
    getInstallBackupFile(backupText, sizeof backupText);
    bool ready = log.create(run.log.c_str());
    if (ready && backup.openWrite(run.backup.c_str()) != 0) {
        ready = false;
        problem = "the backup file " + run.backup + " cannot be created";
    }
    ready = ready && log.line(uninstallXml) && log.line(backupText) &&
            writeVariablesToLog(log) == 0 && log.sync() && backup.sync();
    if (ready)
        return true;
    if (problem.empty())
        problem = run.log + ": " + log.error();
    log.close();
    backup.close();
    deleteFile(run.log.c_str());
    deleteFile(run.backup.c_str());
    refuseInstall(ui, "it cannot keep its records of the changes it makes (" + problem + ")",
                  kNoRecords, problem);
    return false;
}

bool Installer::installEverything(UiHandler* ui, ActionLogWriter& log, BackupFile& backup) {
    records_->setBackup(&backup);
    bool failed = FileLoop(*this, ui, backup, log).run();

    ui->setStatusText("Updating environment variables");
    if (installEnvironment(log, ui) != 0)
        failed = true;
    ui->setStatusText("Updating .ini files");
    if (installIniEntries(log, ui) != 0)
        failed = true;
    ui->setStatusText("Creating shortcuts");
    if (installShortcuts(log, ui) != 0)
        failed = true;
    if (log.failed())
        failed = true;

    records_->setBackup(nullptr);
    ui->setOverallProgress(100);
    ui->setStatusText(failed ? "There were errors during the installation."
                             : "The installation was successful.");
    log.close();
    backup.close();
    return failed;
}

int Installer::finishInstall(UiHandler* ui, const RunFolder& run, const char* name, bool failed) {
    // A run is finished only once its records have their places and its uninstall entry is
    // whole; until then it stays in the run folder, to be undone.
    if (!failed && records_->keep(ui, run))
        return 0;
    if (ui->messageBox(kUndoQuestion, UiHandler::kYesNo)) {
        auto reader = std::make_unique<BufferedFile>();
        // Without its log nothing can be undone: the changes are then kept and recorded as after
        // a No, so a later uninstall can still remove them.
        if (reader->open(run.log.c_str())) {
            undoInstall(ui, run, name, std::move(reader));
            return -1;
        }
    }
    // Changes kept after a failure are still a failed install.
    records_->keep(ui, run);
    return -1;
}

void Installer::undoInstall(UiHandler* ui, const RunFolder& run, const char* name,
                            std::unique_ptr<BufferedFile> log) {
    archive_.setUninstallFile(std::move(log));
    uninstallFromLog(ui, run.backup.c_str());
    archive_.setUninstallFile(nullptr);
    if (restoreFailed()) {
        // The saved content is still needed: the records stay where the next run of the product
        // finds them and offers to undo them again.
        const std::string reason =
            "the installation failed and its changes could not all be undone; their records are "
            "kept in " +
            run.folder + " for the next installation of " + name + " to undo";
        addListText(ui, nullptr, nullptr,
                    "FAILED to undo everything: records kept in " + run.folder, 0, 0, nullptr);
        setFailureReason(reason);
        return;
    }
    deleteFile(run.backup.c_str());
    deleteFile(run.log.c_str());
    undone_ = true;
}
