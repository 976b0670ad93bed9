// The install driver: one synchronous call that removes a previous version when asked, installs
// the description's files with their action-log records and backups, applies the environment,
// .ini and shortcut passes, and then keeps the result or undoes it.
#include "installer/engine/Installer.h"

#include "installer/engine/ActionLog.h"
#include "installer/engine/BackupFile.h"
#include "installer/engine/EngineText.h"
#include "installer/engine/FileUtils.h"
#include "installer/engine/InstallPaths.h"
#include "installer/engine/UiHandler.h"
#include "platform/os/File.h"

#include <cstring>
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

bool existsForReading(const char* path) {
    os::File probe;
    if (!probe.open(path, os::GENERIC_READ, os::FILE_SHARE_READ, os::OPEN_EXISTING))
        return false;
    probe.close();
    return true;
}

bool writeWholeFile(const char* path, const unsigned char* data, uint32_t length) {
    os::File out;
    if (!out.open(path, os::GENERIC_READ | os::GENERIC_WRITE, os::FILE_SHARE_READ,
                  os::CREATE_ALWAYS))
        return false;
    uint32_t done = 0;
    const bool written = out.write(data, length, &done) && done == length;
    const bool closed = out.close();
    return written && closed;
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

int Installer::writeVariablesToLog(Logger& log) {
    log.logLine("NUMVARS\t%i", variables_.count());
    for (const VariableRecord& variable : variables_.records())
        log.logLine("VAR\t%s\t%s", variable.name, variable.value);
    return 0;
}

namespace {

// Installs the file table. Answers whether anything failed.
class FileLoop {
public:
    FileLoop(Installer& installer, UiHandler* ui, BackupFile& backup)
        : installer_(installer), ui_(ui), backup_(backup) {}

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
    // content would be cut short, or there is no content to put there.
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

    // False when the handler ends the file loop.
    bool installFile(const FileRecord& file, int index, int count) {
        const auto& sets = installer_.description().fileSets();
        if (file.destination[0] == '\0' || !conditionHolds(file.condition))
            return true;
        if (file.fileSet >= 0 && file.fileSet < static_cast<int>(sets.size()) &&
            !conditionHolds(sets[static_cast<size_t>(file.fileSet)].condition))
            return true;

        Logger& log = installer_.actionLog();
        char directory[kDirectoryBuffer + 1];
        bool cut = false;
        if (::expandVariables(installer_.variables(), file.destination, directory, kDirectoryBuffer,
                              &cut) != 0 ||
            cut) {
            // A directory cut at a missing variable or at its length is another directory.
            std::string named = std::string(file.destination) + "\\" + file.fileName;
            collapsePathSeparators(named.data());
            named.resize(std::strlen(named.c_str()));
            return refuse(file, named, false, index, count);
        }
        std::strcat(directory, "\\");
        collapsePathSeparators(directory);

        int levels = 0;
        if (createDirectories(directory, &levels) != 0) {
            failed_ = true;
            // The record names the innermost directory made, so the undo removes what was made.
            if (levels > 0)
                log.logLine("%s%c%d%c%s", actionlog::kDir, '\t', levels, '\t',
                            existingDirectoryPart(directory).c_str());
        } else if (levels > 0) {
            log.logLine("%s%c%d%c%s", actionlog::kDir, '\t', levels, '\t', directory);
        }

        char path[kPathBuffer];
        if (boundedFormat(path, sizeof path, "%s\\%s", directory, file.fileName) < 0)
            return refuse(file, path, false, index, count);
        collapsePathSeparators(path);
        ui_->setStatusText(path);

        std::unique_ptr<unsigned char[]> data;
        int32_t size = 0;
        const bool extracted = installer_.extractEntryData(file.archiveKey, &size, data) == 0;
        const bool existed = existsForReading(path);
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

        if (existed) {
            uint32_t sum = length;
            xorChecksum(sum, content, static_cast<int32_t>(length));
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
                failed_ = true;
            }
            addListText(ui_, nullptr, nullptr, text, 0, 0, nullptr);
            log.logLine("%s%c%s%c%s", actionlog::kFile, '\t', actionlog::kOver, '\t', path);
        } else {
            log.logLine("%s%c%s%c%s", actionlog::kFile, '\t', actionlog::kCreate, '\t', path);
        }
        if (ui_->fileProgress(file.archiveKey, file.fileName, index, count) != 0)
            return false;

        FileOutcome outcome;
        outcome.existed = existed;
        outcome.written = writeWholeFile(path, content, length);
        if (!outcome.written)
            failed_ = true;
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
    bool failed_ = false;
};

} // namespace

int Installer::performInstall(UiHandler* ui, int /*unused*/) {
    if (ui == nullptr)
        return -1;

    if (isPreviousVersionInstalled()) {
        char name[kNameBuffer];
        getFullName(name, sizeof name);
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

    char logName[kNameBuffer] = {};
    if (makeTempFileName(logName, sizeof logName) != 0)
        return -1;
    actionLog_.open(logName, 0);
    actionLog_.setFlags(0);

    char backupName[kNameBuffer] = {};
    if (makeTempFileName(backupName, sizeof backupName) != 0) {
        actionLog_.close();
        return -1;
    }
    BackupFile backup;
    backup.openWrite(backupName);

    char text[kNameBuffer];
    getUninstallXmlFile(text, sizeof text);
    actionLog_.logLine("%s", text);
    getInstallBackupFile(text, sizeof text);
    actionLog_.logLine("%s", text);
    writeVariablesToLog(actionLog_);

    bool failed = FileLoop(*this, ui, backup).run();

    ui->setStatusText("Updating environment variables");
    if (installEnvironment(actionLog_, ui) != 0)
        failed = true;
    ui->setStatusText("Updating .ini files");
    if (installIniEntries(actionLog_, ui) != 0)
        failed = true;
    ui->setStatusText("Creating shortcuts");
    if (installShortcuts(actionLog_, ui) != 0)
        failed = true;

    ui->setOverallProgress(100);
    ui->setStatusText(failed ? "There were errors during the installation."
                             : "The installation was successful.");
    actionLog_.close();
    backup.close();

    if (failed && ui->messageBox(kUndoQuestion, UiHandler::kYesNo)) {
        auto log = std::make_unique<BufferedFile>();
        // Without its log nothing can be undone: the changes are then kept and recorded as after
        // a No, so a later uninstall can still remove them.
        if (log->open(logName)) {
            archive_.setUninstallFile(std::move(log));
            uninstallFromLog(ui, backupName);
            archive_.setUninstallFile(nullptr);
            deleteFile(logName);
            deleteFile(backupName);
            return -1;
        }
    }

    char finalName[kNameBuffer];
    getInstallLogFile(finalName, sizeof finalName);
    if (finalName[0] != '\0') {
        deleteFile(finalName);
        moveFile(logName, finalName);
    }
    getInstallBackupFile(finalName, sizeof finalName);
    if (finalName[0] != '\0') {
        deleteFile(finalName);
        moveFile(backupName, finalName);
    }
    writeUninstallEntry();
    return 0;
}
