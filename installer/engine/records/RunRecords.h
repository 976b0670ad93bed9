#pragma once
// The run's durable record keeper: what makes an installation's changes undoable, from the
// passes to the end of the run and into the next run of the product.
//
// - While the environment, .ini and shortcut passes run, each change is bracketed by
//   beginChange and endChange; the platform's apply operation hands its record over through
//   recordChange before it changes anything, and that record is on the device before the change.
//   A platform operation that replaces a whole file at a name of its own saves what is there to
//   the backup first (saveBeforeReplacing).
// - At the end of a run that is kept, keep moves the action log and the backup file from the
//   run folder to the places the description names and writes the uninstall entry; until both
//   are done the run stays unfinished, its records where the next run finds them.
// - At the start of a run, recoverUnfinished undoes (or, when the user declines, keeps aside)
//   what an interrupted run of the product left in its run folder.
//
// The installer holds one keeper and answers for it where its own interface names these
// operations (Installer.h).
#include "installer/engine/Installer.h"

#include <string>

class ActionLogWriter;
class BackupFile;
class UiHandler;
struct RunFolder;

class RunRecords {
public:
    explicit RunRecords(Installer& installer) : installer_(installer) {}
    RunRecords(const RunRecords&) = delete;
    RunRecords& operator=(const RunRecords&) = delete;

    // The change the passes are about to make, recorded under `keyword` in `log`; endChange
    // answers whether the apply operation handed its record over (it is then in the log).
    void beginChange(ActionLogWriter& log, const char* keyword);
    bool endChange();
    // As Installer::recordChange and Installer::recordsChanges.
    bool recordChange(const char* record);
    bool recordsChanges() const { return recording_ != nullptr && pendingKeyword_ != nullptr; }

    // The run's backup file while the passes run; null outside them.
    void setBackup(BackupFile* backup) { backup_ = backup; }
    // As Installer::saveBeforeReplacing.
    Installer::NameState saveBeforeReplacing(const char* path, const std::string& content,
                                             UiHandler* handler);

    // Moves the records to their places and writes the uninstall entry; false (the records
    // back in the run folder, the reason kept) when that cannot all be done.
    bool keep(UiHandler* ui, const RunFolder& run);
    // As Installer::recoverUnfinishedRun (Recovery.cpp).
    int recoverUnfinished(UiHandler* ui, const RunFolder& run);

private:
    Installer& installer_;
    // The change being recorded, and the run's backup file.
    ActionLogWriter* recording_ = nullptr;
    BackupFile* backup_ = nullptr;
    const char* pendingKeyword_ = nullptr;
    bool recordedEarly_ = false;
};
