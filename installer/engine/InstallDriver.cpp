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

#include "installer/engine/ActionLog.h"
#include "installer/engine/BackupFile.h"
#include "installer/engine/EngineText.h"
#include "installer/engine/FileUtils.h"
#include "installer/engine/InstallPaths.h"
#include "installer/engine/RunFolder.h"
#include "installer/engine/StagedFile.h"
#include "installer/engine/UiHandler.h"
#include "platform/os/File.h"

#include <cstring>
#include <string>
#include <vector>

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

enum : int {
    kNameBuffer = 512,      // temporary names and the description's file names
    kDirectoryBuffer = 256, // a destination directory: 255 characters ...
    kPathBuffer = 512,      // ... and the path of a file in it
    kContentBuffer = 512,   // a file whose references are expanded
    kListTextLimit = 511,
};

void addListText(UiHandler* ui, const char* key, const char* name, const std::string& text,
                 int index, int count, int* answer) {
    const int result =
        ui->addListLine(key, name, text.substr(0, kListTextLimit).c_str(), index, count);
    if (answer)
        *answer = result;
}

// What the file loop decided for one file, for its list line.
struct FileOutcome {
    bool existed = false;
    bool written = false;
};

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
    // A variable that could not be read back as it is (a line break or a tab in it) is left out
    // of the log; the count counts the others.
    int count = 0;
    for (const VariableRecord& variable : variables_.records())
        count += actionlog::isFieldText(variable.name) && actionlog::isFieldText(variable.value);
    bool written = log.line("NUMVARS\t" + std::to_string(count));
    for (const VariableRecord& variable : variables_.records()) {
        if (actionlog::isFieldText(variable.name) && actionlog::isFieldText(variable.value))
            written = written && log.record("VAR", variable.name, variable.value);
    }
    return written ? 0 : -1;
}

namespace {

bool samePath(std::string a, std::string b) {
    return os::toNativePath(a.c_str()) == os::toNativePath(b.c_str());
}

// Installs the file table. Answers whether anything failed.
class FileLoop {
public:
    FileLoop(Installer& installer, UiHandler* ui, BackupFile& backup, ActionLogWriter& log)
        : installer_(installer), ui_(ui), backup_(backup), log_(log) {
        char command[kPathBuffer] = {};
        if (installer_.getUninstallCmd(command, sizeof command) == 0 &&
            std::strlen(command) < kPathBuffer - 1) {
            collapsePathSeparators(command);
            uninstaller_ = command;
        }
        char description[kPathBuffer] = {};
        if (installer_.getUninstallXmlFile(description, sizeof description) == 0 &&
            std::strlen(description) < kPathBuffer - 1) {
            collapsePathSeparators(description);
            uninstallDescription_ = description;
        }
    }

    bool run() {
        const auto& files = installer_.description().files();
        const int count = static_cast<int>(files.size());
        for (int i = 0; i < count; ++i) {
            if (!installFile(files[static_cast<size_t>(i)], i, count))
                break;
        }
        return failed_;
    }

private:
    bool conditionHolds(const char* condition) {
        return condition[0] == '\0' || installer_.evaluateCondition(condition) != 0;
    }

    // A file that cannot be installed as described is not written at all: its destination or
    // content would be cut short, there is no content to put there, its old content could not
    // be saved, or its record could not be kept.
    bool refuse(const FileRecord& file, const std::string& path, bool existed, int index,
                int count) {
        failed_ = true;
        std::string text = std::string("FAILED to ") + (existed ? "Overwrite " : "Create ") + path;
        report(count, index);
        int answer = 0;
        addListText(ui_, file.archiveKey, file.fileName, text, index, count, &answer);
        return answer == 0;
    }

    void report(int count, int index) {
        ui_->setOverallProgress(static_cast<int>(100.0 * index / count));
    }

    // The log reaches the device before the pass's first change.
    bool beforeFirstChange() {
        if (synced_)
            return true;
        synced_ = log_.sync();
        return synced_;
    }

    // False when the handler ends the file loop.
    bool installFile(const FileRecord& file, int index, int count) {
        const auto& sets = installer_.description().fileSets();
        if (file.destination[0] == '\0' || !conditionHolds(file.condition))
            return true;
        if (file.fileSet >= 0 && file.fileSet < static_cast<int>(sets.size()) &&
            !conditionHolds(sets[static_cast<size_t>(file.fileSet)].condition))
            return true;

        char directory[kDirectoryBuffer + 1];
        bool cut = false;
        if (::expandVariables(installer_.variables(), file.destination, directory, kDirectoryBuffer,
                              &cut) != 0 ||
            cut) {
            // A directory cut at a missing variable or at its length is another directory. The
            // line names it as far as it can: expanded whole when only its length was the
            // fault, as written when it names a missing variable.
            std::vector<char> whole(8192);
            const bool known = ::expandVariables(installer_.variables(), file.destination,
                                                 whole.data(), static_cast<int>(whole.size())) == 0;
            std::string named =
                std::string(known ? whole.data() : file.destination) + "\\" + file.fileName;
            collapsePathSeparators(named.data());
            named.resize(std::strlen(named.c_str()));
            return refuse(file, named, false, index, count);
        }
        std::strcat(directory, "\\");
        collapsePathSeparators(directory);

        char path[kPathBuffer];
        if (boundedFormat(path, sizeof path, "%s\\%s", directory, file.fileName) < 0 ||
            !actionlog::isFieldText(directory))
            return refuse(file, path, false, index, count);
        collapsePathSeparators(path);
        // A path the uninstall would refuse is not installed.
        if (!isUndoablePath(path) || !installer_.recordedDirectories(log_, directory))
            return refuse(file, path, false, index, count);
        ui_->setStatusText(path);

        std::unique_ptr<unsigned char[]> data;
        int32_t size = 0;
        const bool extracted = installer_.extractEntryData(file.archiveKey, &size, data) == 0;
        // The file system's own answer: a file that exists but cannot be read still exists.
        const FileFacts facts = fileFacts(path);
        const bool existed = facts.exists;
        if (!extracted)
            return refuse(file, path, existed, index, count);

        // References are expanded before the backup, so the check sum covers what is written.
        const unsigned char* content = data.get();
        uint32_t length = static_cast<uint32_t>(size);
        char expanded[kContentBuffer];
        if (file.expandVariables && file.size < kContentBuffer) {
            data[file.size < length ? file.size : length] = '\0';
            bool full = false;
            if (::expandVariables(installer_.variables(), reinterpret_cast<char*>(data.get()),
                                  expanded, sizeof expanded, &full) != 0 ||
                full)
                return refuse(file, path, existed, index, count);
            content = reinterpret_cast<const unsigned char*>(expanded);
            length = static_cast<uint32_t>(std::strlen(expanded));
        }

        uint32_t sum = length;
        xorChecksum(sum, content, static_cast<int32_t>(length));
        if (existed) {
            ui_->fileProgress(nullptr, nullptr, 0, 0);
            ErrorMessageChain error = backup_.addFile(path, sum);
            std::string text;
            if (error.isEmpty()) {
                text = std::string("Back up ") + path;
            } else {
                char chain[512];
                error.toText(chain, sizeof chain);
                char line[512];
                boundedFormat(line, sizeof line, "FAILED to back up %s: %s", path, chain);
                text = line;
            }
            addListText(ui_, nullptr, nullptr, text, 0, 0, nullptr);
            // A file whose old content is not safe in the backup is not touched.
            if (!error.isEmpty() || !backup_.sync())
                return refuse(file, path, existed, index, count);
            if (!log_.record(actionlog::kFile, actionlog::kOver, path))
                return refuse(file, path, existed, index, count);
        }
        // A created file's record carries the sum of its content, so that the uninstall leaves a
        // file the user changed since.
        const int64_t beforeCreate = log_.position();
        if (!existed &&
            !log_.subRecord(actionlog::kFile, actionlog::createRecord(path, sum).c_str()))
            return refuse(file, path, existed, index, count);
        if (!beforeFirstChange())
            return refuse(file, path, existed, index, count);
        if (ui_->fileProgress(file.archiveKey, file.fileName, index, count) != 0)
            return false;

        FileOutcome outcome;
        outcome.existed = existed;
        const bool isUninstaller = !uninstaller_.empty() && samePath(uninstaller_, path);
        const bool executable = file.executable || isUninstaller;
        // What the uninstall entry runs and reads is never writable by others, whatever the
        // umask: anyone could otherwise make the uninstall run their program.
        const bool guarded = isUninstaller || (!uninstallDescription_.empty() &&
                                               samePath(uninstallDescription_, path));
        const mode_t unguarded = guarded ? mode_t(~mode_t(022)) : mode_t(~mode_t(0));
        // A file with other names (hard links) is written in place, as they share its content;
        // any other is written beside and renamed over the name.
        const mode_t execBits = executable ? newFileMode(true) & 0111 : 0;
        const bool inPlace = existed && facts.isRegular && facts.links > 1;
        StagedFile staged;
        outcome.written = (inPlace ? staged.beginInPlace(path) : staged.begin(path)) &&
                          staged.write(content, length) &&
                          (inPlace ? staged.commitInPlace((facts.mode | execBits) & unguarded)
                           : guarded && existed && facts.isRegular
                               ? staged.commitReplaceWithMode((facts.mode | execBits) & unguarded)
                           : existed ? staged.commitReplace(execBits)
                                     : staged.commitNew(newFileMode(executable) & unguarded));
        if (!outcome.written) {
            failed_ = true;
            // A file that appeared meanwhile is not this installation's to delete.
            if (!existed)
                log_.truncateTo(beforeCreate);
        }
        data.reset();
        if (!failed_)
            installer_.onFileInstalled(path, file);
        report(count, index);
        std::string text = outcome.written ? "" : "FAILED to ";
        text += outcome.existed ? "Overwrite " : "Create ";
        text += path;
        int answer = 0;
        addListText(ui_, file.archiveKey, file.fileName, text, index, count, &answer);
        return answer == 0;
    }

    Installer& installer_;
    UiHandler* ui_;
    BackupFile& backup_;
    ActionLogWriter& log_;
    std::string uninstaller_;
    std::string uninstallDescription_;
    bool failed_ = false;
    bool synced_ = false;
};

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

bool Installer::recordChange(const char* record) {
    if (recording_ == nullptr || pendingKeyword_ == nullptr)
        return true;
    if (!recording_->subRecord(pendingKeyword_, record) || !recording_->sync())
        return false;
    recordedEarly_ = true;
    return true;
}

Installer::NameState Installer::saveBeforeReplacing(const char* path, const std::string& content,
                                                    UiHandler* handler) {
    // Outside a recorded installation there is nothing to undo, and nothing to save for it.
    if (path == nullptr || !fileFacts(path).exists || recording_ == nullptr)
        return kNameFree;
    if (backup_ == nullptr)
        return kNameRefused;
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
    return saved ? kNameSaved : kNameRefused;
}

void Installer::beginChange(ActionLogWriter& log, const char* keyword) {
    recording_ = &log;
    pendingKeyword_ = keyword;
    recordedEarly_ = false;
}

bool Installer::endChange() {
    const bool early = recordedEarly_;
    recording_ = nullptr;
    pendingKeyword_ = nullptr;
    recordedEarly_ = false;
    return early;
}

int Installer::performInstall(UiHandler* ui, int /*unused*/) {
    if (ui == nullptr)
        return -1;

    // The places the uninstall entry names must be ones the uninstall can act on; otherwise
    // nothing is done at all.
    char place[kNameBuffer];
    for (int (Installer::*text)(char*, int) :
         {&Installer::getInstallLogFile, &Installer::getInstallBackupFile,
          &Installer::getUninstallCmd, &Installer::getUninstallXmlFile}) {
        if ((this->*text)(place, sizeof place) == 0 && place[0] != '\0' && !isUndoablePath(place)) {
            char message[1024];
            boundedFormat(message, sizeof message, kNotUndoable, place);
            ui->messageBox(message, UiHandler::kOk);
            setFailureReason(std::string("the path ") + place +
                             " is not absolute or holds \"..\": a path must be absolute and "
                             "without \"..\", or it could not be uninstalled; nothing was changed");
            return -1;
        }
    }

    RunFolder run;
    std::string problem;
    char name[kNameBuffer] = {};
    getFullName(name, sizeof name);
    if (!getRunFolder(name, run, &problem)) {
        char text[1024];
        boundedFormat(text, sizeof text, kNoRecords, problem.c_str());
        ui->messageBox(text, UiHandler::kOk);
        return -1;
    }
    if (recoverUnfinishedRun(ui, run) != 0) {
        cancelled_ = 1;
        return -1;
    }

    if (isPreviousVersionInstalled()) {
        char text[kNameBuffer];
        boundedFormat(text, sizeof text, kPreviousVersion, name);
        if (!ui->messageBox(text, UiHandler::kOkCancel)) {
            cancelled_ = 1;
            return -1;
        }
        if (!runPreviousUninstaller() || isPreviousVersionInstalled()) {
            if (!ui->messageBox(kPreviousNotRemoved, UiHandler::kOkCancel)) {
                cancelled_ = 1;
                return -1;
            }
        }
    }

    // Both files are made, and the log's head is written and on the device, before anything
    // changes; without them nothing could be undone, so nothing is done.
    ActionLogWriter log;
    BackupFile backup;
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
    if (!ready) {
        if (problem.empty())
            problem = run.log + ": " + log.error();
        log.close();
        backup.close();
        deleteFile(run.log.c_str());
        deleteFile(run.backup.c_str());
        char text[1024];
        boundedFormat(text, sizeof text, kNoRecords, problem.c_str());
        ui->messageBox(text, UiHandler::kOk);
        return -1;
    }

    backup_ = &backup;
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

    backup_ = nullptr;
    ui->setOverallProgress(100);
    ui->setStatusText(failed ? "There were errors during the installation."
                             : "The installation was successful.");
    log.close();
    backup.close();

    if (failed && ui->messageBox(kUndoQuestion, UiHandler::kYesNo)) {
        auto reader = std::make_unique<BufferedFile>();
        // Without its log nothing can be undone: the changes are then kept and recorded as after
        // a No, so a later uninstall can still remove them.
        if (reader->open(run.log.c_str())) {
            archive_.setUninstallFile(std::move(reader));
            uninstallFromLog(ui, run.backup.c_str());
            archive_.setUninstallFile(nullptr);
            deleteFile(run.backup.c_str());
            deleteFile(run.log.c_str());
            undone_ = true;
            return -1;
        }
    }
    // Changes kept after a failure are still a failed install.
    const bool kept = keepRun(ui, run);
    return kept && !failed ? 0 : -1;
}

bool Installer::keepRun(UiHandler* ui, const RunFolder& run) {
    char text[kNameBuffer];
    bool logCut = false;
    bool backupCut = false;
    const std::string finalLog = keptName(getInstallLogFile(text, sizeof text), text, &logCut);
    const std::string finalBackup =
        keptName(getInstallBackupFile(text, sizeof text), text, &backupCut);
    bool kept = true;
    auto failure = [&](const std::string& what) {
        addListText(ui, nullptr, nullptr, "FAILED to " + what, 0, 0, nullptr);
        kept = false;
    };
    if (logCut)
        failure("move the action log: the name given for it is too long");
    if (backupCut)
        failure("move the backup file: the name given for it is too long");
    if (!kept)
        return false;
    // The backup first: while the log is still in the run folder, its second line names the
    // backup's new place, so an interruption from here on can still be undone.
    if (finalBackup.empty())
        keepInRunFolder(run.backup);
    else if (!replaceByRename(run.backup.c_str(), finalBackup.c_str()))
        failure("move the backup file to " + finalBackup);
    // The log gets its second name before it loses its first: there is no moment in which
    // nothing names it.
    bool logPlaced = false;
    if (finalLog.empty())
        keepInRunFolder(run.log);
    else if (!linkOver(run.log.c_str(), finalLog.c_str()))
        failure("move the action log to " + finalLog);
    else
        logPlaced = true;
    // A run whose records did not reach their places stays in the run folder, to be undone.
    if (!kept)
        return false;
    writeUninstallEntry();
    if (logPlaced)
        deleteFile(run.log.c_str());
    return true;
}
