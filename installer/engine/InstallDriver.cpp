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
#include "installer/engine/CopyProgress.h"
#include "installer/engine/EngineText.h"
#include "installer/engine/FileUtils.h"
#include "installer/engine/InstallPaths.h"
#include "installer/engine/RunFolder.h"
#include "installer/engine/StagedFile.h"
#include "installer/engine/UiHandler.h"
#include "installer/engine/VariableLog.h"
#include "platform/os/File.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <set>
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
constexpr const char* kBackslashName =
    "The installation cannot use %s: its name holds a backslash, which the installer takes for "
    "a separator between folders.\nNothing was changed.";
constexpr const char* kNothingChanged = "The installation cannot go on: %s.\nNothing was changed.";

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
    // Every variable, whatever its text holds: a line of escaped fields gives back what a plain
    // one could not.
    bool written = log.line("NUMVARS\t" + std::to_string(variables_.count()));
    for (const VariableRecord& variable : variables_.records())
        written = written && log.line(variableRecord(variable.name, variable.value));
    return written ? 0 : -1;
}

namespace {

bool samePath(std::string a, std::string b) {
    return os::toNativePath(a.c_str()) == os::toNativePath(b.c_str());
}

// Installs the file table. Answers whether anything failed.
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
        // Each staged file holds a descriptor until its batch is committed.
        if (const size_t limit = os::openFileLimit(); limit > 64)
            batchFiles_ = std::clamp<size_t>((limit - 64) / 2, 1, kBatchFiles);
        else if (limit != 0)
            batchFiles_ = 1;
    }

    bool run() {
        const auto& files = installer_.description().files();
        const int count = static_cast<int>(files.size());
        bool going = true;
        for (int i = 0; i < count && going; ++i) {
            // The files before a large one are listed before it is inflated.
            if (!pending_.empty() && files[static_cast<size_t>(i)].size >= kStreamThreshold &&
                !(going = commitBatch(count)))
                break;
            if (pending_.empty()) {
                batchStart_ = std::chrono::steady_clock::now();
                prepareFolders(i, std::min<size_t>(count, i + batchFiles_));
            }
            stageFile(files[static_cast<size_t>(i)], i, count);
            progress_.between(i, count);
            if (pending_.size() >= batchFiles_ || pendingBytes_ >= kBatchBytes ||
                std::chrono::steady_clock::now() - batchStart_ >= kBatchTime)
                going = commitBatch(count);
        }
        if (going)
            commitBatch(count);
        pending_.clear();
        // The new names reach the device before anything relies on the files being there.
        progress_.whileAnswering([this] {
            for (const int fd : devices_)
                syncFileSystem(fd);
            return true;
        });
        for (const int fd : devices_)
            os::closeDescriptor(fd);
        return failed_;
    }

private:
    enum : size_t { kBatchFiles = 1024, kBatchBytes = 64u << 20, kDirectLimit = 1u << 20 };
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

    bool conditionHolds(const char* condition) {
        return condition[0] == '\0' || installer_.evaluateCondition(condition) != 0;
    }

    void report(int count, int index) {
        progress_.overall(static_cast<int>(100.0 * index / count));
    }

    // A file that cannot be installed as described is not written at all: its destination or
    // content would be cut short, there is no content to put there, its old content could not
    // be saved, or its record could not be kept.
    void refuse(Pending& p, const std::string& path, bool existed) {
        p.path = path;
        p.existed = existed;
        p.refused = true;
        pending_.push_back(std::move(p));
    }

    bool isInstalled(const FileRecord& file) {
        const auto& sets = installer_.description().fileSets();
        if (file.destination[0] == '\0' || !conditionHolds(file.condition))
            return false;
        return file.fileSet < 0 || file.fileSet >= static_cast<int>(sets.size()) ||
               conditionHolds(sets[static_cast<size_t>(file.fileSet)].condition);
    }

    // The folders the next files need are recorded, put on the device with one sync and made,
    // so that files going into many new folders wait for the device once a batch, not once a
    // folder. A folder that cannot be made here is left to the file's own turn.
    void prepareFolders(size_t from, size_t to) {
        const auto& files = installer_.description().files();
        std::vector<std::pair<std::string, int>> plan;
        std::set<std::string> planned;
        for (size_t i = from; i < to; ++i) {
            const FileRecord& file = files[i];
            char directory[kDirectoryBuffer + 1];
            bool cut = false;
            if (!isInstalled(file) ||
                ::expandVariables(installer_.variables(), file.destination, directory,
                                  kDirectoryBuffer, &cut) != 0 ||
                cut)
                continue;
            std::strcat(directory, "\\");
            collapsePathSeparators(directory);
            const std::string folder = directory;
            if (ensured_.count(folder) != 0 || !actionlog::isFieldText(directory) ||
                folder.size() >= kDirectoryBuffer)
                continue;
            // Below a missing folder everything is missing; a folder planned already is not.
            std::vector<std::string> missing;
            bool gone = false;
            for (size_t k = 3; k < folder.size(); ++k) {
                if (folder[k] != '/' && folder[k] != '\\')
                    continue;
                const std::string prefix = os::toNativePath(folder.substr(0, k).c_str());
                if (gone || (planned.count(prefix) == 0 && !pathExists(prefix.c_str()))) {
                    gone = true;
                    missing.push_back(prefix);
                }
            }
            if (missing.empty()) {
                ensured_.insert(folder);
                continue;
            }
            planned.insert(missing.begin(), missing.end());
            plan.emplace_back(folder, static_cast<int>(missing.size()));
        }
        if (plan.empty())
            return;
        const int64_t start = log_.position();
        std::vector<int64_t> marks;
        for (const auto& [folder, levels] : plan) {
            marks.push_back(log_.position());
            if (!log_.record(actionlog::kDir, std::to_string(levels).c_str(), folder.c_str())) {
                log_.truncateTo(start);
                return;
            }
        }
        if (!log_.sync()) {
            log_.truncateTo(start);
            return;
        }
        for (size_t k = 0; k < plan.size(); ++k) {
            int made = 0;
            if (createDirectories(plan[k].first.c_str(), &made) == 0 && made == plan[k].second) {
                ensured_.insert(plan[k].first);
                continue;
            }
            // The records name what was made, so the undo removes exactly that.
            log_.truncateTo(marks[k]);
            if (made > 0)
                log_.record(actionlog::kDir, std::to_string(made).c_str(),
                            existingDirectoryPart(plan[k].first.c_str()).c_str());
            return;
        }
    }

    void stageFile(const FileRecord& file, int index, int count) {
        if (!isInstalled(file))
            return;
        Pending p;
        p.file = &file;
        p.index = index;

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
            return refuse(p, named, false);
        }
        std::strcat(directory, "\\");
        collapsePathSeparators(directory);

        char path[kPathBuffer];
        if (boundedFormat(path, sizeof path, "%s\\%s", directory, file.fileName) < 0 ||
            !actionlog::isFieldText(directory))
            return refuse(p, path, false);
        collapsePathSeparators(path);
        // A path the uninstall would refuse is not installed.
        if (!isUndoablePath(path))
            return refuse(p, path, false);
        if (ensured_.count(directory) == 0) {
            if (!installer_.recordedDirectories(log_, directory))
                return refuse(p, path, false);
            ensured_.insert(directory);
        }
        p.status = true;

        // The file system's own answer: a file that exists but cannot be read still exists.
        const FileFacts facts = fileFacts(path);
        const bool existed = facts.exists;
        // A large entry goes from the archive to its staging file piece by piece, so that the
        // memory an installation takes does not grow with its files; its check sum is taken on
        // the way. (A file with other names is written in place from memory.)
        const bool streamed = file.size >= kStreamThreshold &&
                              !(file.expandVariables && file.size < kContentBuffer) &&
                              !(existed && facts.isRegular && facts.links > 1);
        std::unique_ptr<StagedFile> staging;
        std::unique_ptr<unsigned char[]> data;
        const unsigned char* content = nullptr;
        uint32_t length = 0;
        uint32_t sum = 0;
        char expanded[kContentBuffer];
        if (streamed) {
            // Its name stays shown while it is written; the bar moves inside it.
            ui_->setStatusText(path);
            staging = std::make_unique<StagedFile>();
            staging->deferSync();
            uint32_t words = 0;
            uint64_t total = 0;
            const bool whole = staging->begin(path) &&
                               installer_.archive().inflateEntry(
                                   file.archiveKey, [&](const unsigned char* piece, size_t bytes) {
                                       xorChecksum(words, piece, static_cast<int32_t>(bytes));
                                       total += bytes;
                                       progress_.within(index, count, total, file.size);
                                       return staging->write(piece, bytes);
                                   }) == 0;
            if (!whole || total > 0x7FFFFFFFu)
                return refuse(p, path, existed);
            length = static_cast<uint32_t>(total);
            // The sum's accumulator starts at the length; XOR does not mind when it comes in.
            sum = words ^ length;
        } else {
            int32_t size = 0;
            if (installer_.extractEntryData(file.archiveKey, &size, data) != 0)
                return refuse(p, path, existed);
            // References are expanded before the backup, so the check sum covers what is
            // written.
            content = data.get();
            length = static_cast<uint32_t>(size);
            if (file.expandVariables && file.size < kContentBuffer) {
                data[file.size < length ? file.size : length] = '\0';
                bool full = false;
                // Brackets that name no variable (a .ini file's section headers) stay as
                // written; only content that would be cut short is refused.
                expandVariablesInContent(installer_.variables(),
                                         reinterpret_cast<char*>(data.get()), expanded,
                                         sizeof expanded, &full);
                if (full)
                    return refuse(p, path, existed);
                content = reinterpret_cast<const unsigned char*>(expanded);
                length = static_cast<uint32_t>(std::strlen(expanded));
            }
            sum = length;
            xorChecksum(sum, content, static_cast<int32_t>(length));
        }
        if (existed) {
            ErrorMessageChain error = backup_.addFile(path, sum);
            p.backedUp = true;
            if (error.isEmpty()) {
                p.backupLine = std::string("Back up ") + path;
                backedUp_ = true;
            } else {
                char chain[512];
                error.toText(chain, sizeof chain);
                char line[512];
                boundedFormat(line, sizeof line, "FAILED to back up %s: %s", path, chain);
                p.backupLine = line;
            }
            // A file whose old content is not safe in the backup is not touched.
            if (!error.isEmpty() || !log_.record(actionlog::kFile, actionlog::kOver, path))
                return refuse(p, path, existed);
        }
        // A created file's record carries the sum of its content, so that the uninstall leaves a
        // file the user changed since.
        const int64_t beforeCreate = log_.position();
        if (!existed &&
            !log_.subRecord(actionlog::kFile, actionlog::createRecord(path, sum).c_str()))
            return refuse(p, path, existed);
        if (!existed) {
            p.createAt = beforeCreate;
            p.createEnd = log_.position();
        }

        p.path = path;
        p.existed = existed;
        const bool isUninstaller = !uninstaller_.empty() && samePath(uninstaller_, path);
        p.executable = file.executable || isUninstaller;
        // What the uninstall entry runs and reads is never writable by others, whatever the
        // umask: anyone could otherwise make the uninstall run their program.
        p.guarded = isUninstaller ||
                    (!uninstallDescription_.empty() && samePath(uninstallDescription_, path));
        p.oldMode = facts.mode;
        p.replacesRegular = existed && facts.isRegular;
        // A file with other names (hard links) is written in place, as they share its content,
        // once the batch's records are on the device; any other is staged beside its name.
        if (existed && facts.isRegular && facts.links > 1) {
            p.inPlace = true;
            p.content.assign(reinterpret_cast<const char*>(content), length);
            pendingBytes_ += length;
            pending_.push_back(std::move(p));
            return;
        }
        if (!existed && !streamed && length <= kDirectLimit) {
            // A small new file is written at its name once its record is on the device: no
            // content of the user's is at stake, and a cut one is deleted by the undo.
            p.content.assign(reinterpret_cast<const char*>(content), length);
            p.staged = true;
            pendingBytes_ += length;
            pending_.push_back(std::move(p));
            return;
        }
        if (streamed) {
            p.file_ = std::move(staging);
            p.staged = true;
        } else {
            p.file_ = std::make_unique<StagedFile>();
            p.file_->deferSync();
            p.staged = p.file_->begin(path) && p.file_->write(content, length);
        }
        if (p.staged) {
            pendingBytes_ += length;
            stagedInBatch_ = true;
            noteDevice(p.file_->descriptor());
        } else if (!existed) {
            // Nothing will be made there: its record goes (the log ends with it).
            log_.truncateTo(beforeCreate);
            p.createAt = -1;
        }
        pending_.push_back(std::move(p));
    }

    // The file system of a file written directly, for the sync at the end.
    void noteFolder(const std::string& path) {
        if (!devices_.empty())
            return; // the usual case: one file system, already noted
        const std::string native = os::toNativePath(path.c_str());
        os::Folder folder;
        if (folder.open(native.substr(0, native.find_last_of('/') + 1)))
            noteDevice(folder.descriptor());
    }

    // One descriptor for each file system that holds staged content.
    void noteDevice(int fd) {
        const os::Facts facts = os::factsOf(fd);
        if (!facts.exists)
            return;
        for (const dev_t device : deviceIds_) {
            if (device == facts.device)
                return;
        }
        const int copy = os::duplicateDescriptor(fd);
        if (copy < 0)
            return;
        deviceIds_.push_back(facts.device);
        devices_.push_back(copy);
    }

    // A CREATE record whose file could not be named is taken back: a file that appeared there
    // meanwhile is not this installation's to delete. Later records of the batch move up.
    void takeBack(size_t at) {
        Pending& p = pending_[at];
        if (p.createAt < 0)
            return;
        const int64_t length = p.createEnd - p.createAt;
        if (!log_.cutOut(p.createAt, p.createEnd) || !log_.sync()) {
            failed_ = true;
            return;
        }
        for (size_t k = at + 1; k < pending_.size(); ++k) {
            if (pending_[k].createAt >= 0) {
                pending_[k].createAt -= length;
                pending_[k].createEnd -= length;
            }
        }
        p.createAt = -1;
    }

    // Puts the batch's records and contents on the device, then names the files and plays the
    // handler's calls back. False when the handler ends the file loop.
    bool commitBatch(int count) {
        if (pending_.empty())
            return true;
        const bool safe = progress_.whileAnswering([this] {
            bool synced = log_.sync() && (!backedUp_ || backup_.sync());
            // Only staged contents must be on the device before their names change.
            if (stagedInBatch_) {
                for (const int fd : devices_)
                    synced = syncFileSystem(fd) && synced;
            }
            return synced;
        });
        backedUp_ = false;
        stagedInBatch_ = false;
        bool going = true;
        for (size_t k = 0; k < pending_.size() && going; ++k)
            going = commitFile(k, count, safe);
        pending_.clear();
        pendingBytes_ = 0;
        return going;
    }

    bool commitFile(size_t at, int count, bool safe) {
        Pending& p = pending_[at];
        const FileRecord& file = *p.file;
        if (p.status)
            ui_->setStatusText(p.path.c_str());
        if (p.backedUp) {
            ui_->fileProgress(nullptr, nullptr, 0, 0);
            addListText(ui_, nullptr, nullptr, p.backupLine, 0, 0, nullptr);
        }
        int answer = 0;
        if (p.refused) {
            failed_ = true;
            report(count, p.index);
            addListText(ui_, file.archiveKey, file.fileName,
                        std::string("FAILED to ") + (p.existed ? "Overwrite " : "Create ") + p.path,
                        p.index, count, &answer);
            return answer == 0;
        }
        if (ui_->fileProgress(file.archiveKey, file.fileName, p.index, count) != 0)
            return false;
        // Records that did not reach the device leave the files alone.
        const mode_t execBits = p.executable ? executableMode_ & 0111 : 0;
        const mode_t unguarded = p.guarded ? mode_t(~mode_t(022)) : mode_t(~mode_t(0));
        const mode_t mode = (p.executable ? executableMode_ : plainMode_) & unguarded;
        bool written = false;
        if (safe && p.inPlace) {
            StagedFile inPlace;
            written = inPlace.beginInPlace(p.path.c_str()) &&
                      inPlace.write(p.content.data(), p.content.size()) &&
                      inPlace.commitInPlace((p.oldMode | execBits) & unguarded);
        } else if (safe && p.staged) {
            written = !p.file_
                          ? writeNewFile(p.path.c_str(), p.content.data(), p.content.size(), mode)
                      : p.guarded && p.replacesRegular
                          ? p.file_->commitReplaceWithMode((p.oldMode | execBits) & unguarded)
                      : p.existed ? p.file_->commitReplace(execBits)
                                  : p.file_->commitNew(mode);
            if (written && !p.file_)
                noteFolder(p.path);
        }
        p.file_.reset();
        if (!written) {
            failed_ = true;
            if (!p.existed)
                takeBack(at);
        }
        if (!failed_)
            installer_.onFileInstalled(p.path.c_str(), file);
        report(count, p.index);
        std::string text = written ? "" : "FAILED to ";
        text += p.existed ? "Overwrite " : "Create ";
        text += p.path;
        addListText(ui_, file.archiveKey, file.fileName, text, p.index, count, &answer);
        return answer == 0;
    }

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
            refusedBeforeChange_ = true;
            return -1;
        }
    }

    // A folder whose name holds a backslash (a legal name here) would be taken for two: the
    // installation would go into a tree beside it.
    for (const VariableRecord& variable : variables_.records()) {
        const std::string folder = nameWithBackslash(variable.value);
        if (folder.empty())
            continue;
        char message[1024];
        boundedFormat(message, sizeof message, kBackslashName, folder.c_str());
        ui->messageBox(message, UiHandler::kOk);
        setFailureReason("the name of " + folder +
                         " holds a backslash, which the installer takes for a separator between "
                         "folders; nothing was changed");
        return -1;
    }

    RunFolder run;
    std::string problem;
    char name[kNameBuffer] = {};
    getFullName(name, sizeof name);
    if (!getRunFolder(name, run, &problem)) {
        refuseInstall(ui, "it cannot keep its records of the changes it makes (" + problem + ")",
                      kNoRecords, problem);
        return -1;
    }
    // One run of a product at a time: another run's live records are never taken for an
    // interrupted run's.
    RunFolderLock lock;
    if (!lock.acquire(run, runLockWait(), &problem) ||
        !lockProduct(runFolderKey(name), runLockWait(), &problem)) {
        const std::string reason =
            std::string("another installation of ") + name + " is running (" + problem + ")";
        refuseInstall(ui, reason, kNothingChanged, reason);
        return -1;
    }
    if (recoverUnfinishedRun(ui, run) != 0) {
        ui->messageBox((failureReason() + ".").c_str(), UiHandler::kOk);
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
            // Going on would install over files whose saved content the previous version's
            // records still hold: only a user who is asked may choose that.
            if (!ui->asksTheUser()) {
                const std::string reason =
                    std::string("the previous version of ") + name + " could not be uninstalled";
                refuseInstall(ui, reason, kNothingChanged, reason);
                return -1;
            }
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
        refuseInstall(ui, "it cannot keep its records of the changes it makes (" + problem + ")",
                      kNoRecords, problem);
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

    // A run is finished only once its records have their places and its uninstall entry is
    // whole; until then it stays in the run folder, to be undone.
    if (!failed) {
        if (keepRun(ui, run))
            return 0;
        failed = true;
    }
    if (ui->messageBox(kUndoQuestion, UiHandler::kYesNo)) {
        auto reader = std::make_unique<BufferedFile>();
        // Without its log nothing can be undone: the changes are then kept and recorded as after
        // a No, so a later uninstall can still remove them.
        if (reader->open(run.log.c_str())) {
            archive_.setUninstallFile(std::move(reader));
            uninstallFromLog(ui, run.backup.c_str());
            archive_.setUninstallFile(nullptr);
            if (restoreFailed()) {
                // The saved content is still needed: the records stay where the next run of
                // the product finds them and offers to undo them again.
                const std::string reason =
                    "the installation failed and its changes could not all be undone; their "
                    "records are kept in " +
                    run.folder + " for the next installation of " + name + " to undo";
                addListText(ui, nullptr, nullptr,
                            "FAILED to undo everything: records kept in " + run.folder, 0, 0,
                            nullptr);
                setFailureReason(reason);
                return -1;
            }
            deleteFile(run.backup.c_str());
            deleteFile(run.log.c_str());
            undone_ = true;
            return -1;
        }
    }
    // Changes kept after a failure are still a failed install.
    keepRun(ui, run);
    return -1;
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
        if (kept)
            setFailureReason("cannot " + what);
        kept = false;
    };
    if (logCut)
        failure("move the action log: the name given for it is too long");
    if (backupCut)
        failure("move the backup file: the name given for it is too long");
    // The records of an installed version that could not be removed hold what it saved of the
    // user's files: they are never replaced.
    if (kept && isPreviousVersionInstalled()) {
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
    if (kept && !writeUninstallEntry() && !uninstallEntryProblem().empty())
        failure("write the uninstall entry: " + uninstallEntryProblem());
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
