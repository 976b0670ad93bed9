// The file loop (FileLoop.h): the batches, the folders a batch needs, and the commit that names
// the files and plays the handler's calls back.
#include "installer/engine/FileLoop.h"

#include "installer/engine/FileUtils.h"
#include "installer/engine/InstallPaths.h"
#include "installer/engine/Installer.h"
#include "installer/engine/ListText.h"
#include "installer/engine/UiHandler.h"
#include "installer/engine/records/ActionLog.h"
#include "installer/engine/records/BackupFile.h"
#include "platform/os/File.h"

#include <algorithm>
#include <cstring>

FileLoop::FileLoop(Installer& installer, UiHandler* ui, BackupFile& backup, ActionLogWriter& log)
    : installer_(installer), ui_(ui), backup_(backup), log_(log) {
    char command[kPathBuffer] = {};
    // Each path is kept only when it fits with a byte to spare, since one that fills the buffer
    // may have been cut. `queue()` compares destinations with them to mark files guarded.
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

bool FileLoop::run() {
    const auto& files = installer_.description().files();
    const int count = static_cast<int>(files.size());
    bool going = true;
    for (int i = 0; i < count && going; ++i) {
        // The files before a large one are listed before it is inflated.
        if (!pending_.empty() && files[static_cast<size_t>(i)].size >= kStreamThreshold &&
            !(going = commitBatch(count)))
            break;
        // Folders are prepared for up to `batchFiles_` entries ahead. If bytes or time end the
        // batch sooner, the folders already made stay in `ensured_` and the next call skips them.
        if (pending_.empty()) {
            batchStart_ = std::chrono::steady_clock::now();
            prepareFolders(i, std::min<size_t>(count, i + batchFiles_));
        }
        stageFile(files[static_cast<size_t>(i)], i, count);
        progress_.between(i, count);
        // A batch is committed at whichever comes first: `batchFiles_` files, `kBatchBytes` of
        // content, or `kBatchTime` after its first file.
        if (pending_.size() >= batchFiles_ || pendingBytes_ >= kBatchBytes ||
            std::chrono::steady_clock::now() - batchStart_ >= kBatchTime)
            going = commitBatch(count);
    }
    // This is skipped when the handler ended the loop; `commitBatch` has already emptied the batch
    // then.
    if (going)
        commitBatch(count);
    pending_.clear();
    // The new names reach the device before anything relies on the files being there.
    progress_.whileAnswering([this] {
        for (const int fd : devices_)
            syncFileSystem(fd);
        return true;
    });
    // The duplicated descriptors from `noteDevice` are closed only after the final sync, which
    // uses them.
    for (const int fd : devices_)
        os::closeDescriptor(fd);
    // A handler that stops the loop does not set `failed_` by itself; only refusals and failed
    // writes do.
    return failed_;
}

bool FileLoop::conditionHolds(const char* condition) {
    return condition[0] == '\0' || installer_.evaluateCondition(condition) != 0;
}

void FileLoop::report(int count, int index) {
    progress_.overall(static_cast<int>(100.0 * index / count));
}

void FileLoop::refuse(Pending& p, const std::string& path, bool existed) {
    p.path = path;
    p.existed = existed;
    p.refused = true;
    pending_.push_back(std::move(p));
}

bool FileLoop::isInstalled(const FileRecord& file) {
    const auto& sets = installer_.description().fileSets();
    if (file.destination[0] == '\0' || !conditionHolds(file.condition))
        return false;
    // A file set index outside the table counts as no set, leaving only the file's own Condition
    // to decide.
    return file.fileSet < 0 || file.fileSet >= static_cast<int>(sets.size()) ||
           conditionHolds(sets[static_cast<size_t>(file.fileSet)].condition);
}

void FileLoop::prepareFolders(size_t from, size_t to) {
    const auto& files = installer_.description().files();
    std::vector<std::pair<std::string, int>> plan;
    std::set<std::string> planned;
    for (size_t i = from; i < to; ++i) {
        const FileRecord& file = files[i];
        // `expandVariables` writes at most 255 characters here, so the backslash `strcat` adds
        // still fits in 257 bytes.
        char directory[kDirectoryBuffer + 1];
        bool cut = false;
        if (!isInstalled(file) ||
            ::expandVariables(installer_.variables(), file.destination, directory, kDirectoryBuffer,
                              &cut) != 0 ||
            cut)
            continue;
        std::strcat(directory, "\\");
        collapsePathSeparators(directory);
        const std::string folder = directory;
        // A folder already ensured, one the log cannot hold as a field, or one that filled the
        // buffer is left to `resolvePath`.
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
            // Once one prefix is missing, every deeper one is counted without asking the file
            // system. A prefix that an earlier plan will make counts as present, so no level is
            // recorded twice.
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
    // All DIR records are written and synced before any folder is made. A failed record or sync
    // removes every one of them, and no folder is made here.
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
        // `createDirectories` reports how many levels it made; only the planned count means the
        // record matches the disk.
        if (createDirectories(plan[k].first.c_str(), &made) == 0 && made == plan[k].second) {
            ensured_.insert(plan[k].first);
            continue;
        }
        // The records name what was made, so the undo removes exactly that.
        log_.truncateTo(marks[k]);
        // After a shortfall, this record and all later ones are dropped. A new record names only
        // the levels made, and later plans are left to `resolvePath`.
        if (made > 0)
            log_.record(actionlog::kDir, std::to_string(made).c_str(),
                        existingDirectoryPart(plan[k].first.c_str()).c_str());
        return;
    }
}

void FileLoop::noteFolder(const std::string& path) {
    if (!devices_.empty())
        return; // the usual case: one file system, already noted
    // Once any device is noted, later direct writes note none, so the final sync covers only the
    // file systems noted so far.
    const std::string native = os::toNativePath(path.c_str());
    os::Folder folder;
    if (folder.open(native.substr(0, native.find_last_of('/') + 1)))
        noteDevice(folder.descriptor());
}

void FileLoop::noteDevice(int fd) {
    const os::Facts facts = os::factsOf(fd);
    if (!facts.exists)
        return;
    // Devices are compared by id, so each file system keeps a single descriptor, taken from
    // whichever file came first.
    for (const dev_t device : deviceIds_) {
        if (device == facts.device)
            return;
    }
    // `fd` belongs to its StagedFile, which `commitFile` releases with `reset()` before `run()`
    // ends with its syncs, hence the duplicate.
    const int copy = os::duplicateDescriptor(fd);
    if (copy < 0)
        return;
    deviceIds_.push_back(facts.device);
    devices_.push_back(copy);
}

void FileLoop::takeBack(size_t at) {
    Pending& p = pending_[at];
    if (p.createAt < 0)
        return;
    // Cutting the record moves every later byte of the log up by its length. A record at 100..160
    // moves a later one at 300..350 to 240..290.
    const int64_t length = p.createEnd - p.createAt;
    // If the cut or its sync fails, the record stays and `failed_` marks the run.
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

bool FileLoop::commitBatch(int count) {
    if (pending_.empty())
        return true;
    // `safe` is the sync's result and decides whether any file of this batch takes its name.
    const bool safe = progress_.whileAnswering([this] {
        bool synced = log_.sync() && (!backedUp_ || backup_.sync());
        // Only staged contents must be on the device before their names change.
        if (stagedInBatch_) {
            for (const int fd : devices_)
                synced = syncFileSystem(fd) && synced;
        }
        return synced;
    });
    // Both flags are reset before playback, so the next batch's syncs depend only on what that
    // batch stages.
    backedUp_ = false;
    stagedInBatch_ = false;
    bool going = true;
    // Playback stops at the first non-zero handler answer; the remaining files are neither named
    // nor listed.
    for (size_t k = 0; k < pending_.size() && going; ++k)
        going = commitFile(k, count, safe);
    pending_.clear();
    pendingBytes_ = 0;
    return going;
}

bool FileLoop::commitFile(size_t at, int count, bool safe) {
    Pending& p = pending_[at];
    const FileRecord& file = *p.file;
    // The calls come in single-file order: status line, then the backup pump and line, then
    // progress and the result line.
    if (p.status)
        ui_->setStatusText(p.path.c_str());
    if (p.backedUp) {
        ui_->fileProgress(nullptr, nullptr, 0, 0);
        addListText(ui_, nullptr, nullptr, p.backupLine, 0, 0, nullptr);
    }
    int answer = 0;
    // A refused file has nothing written, so it gets no `fileProgress` call, only its failure
    // line.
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
    // Guarded files lose the group and other write bits, so an old mode of 0666 becomes 0644.
    const mode_t unguarded = p.guarded ? mode_t(~mode_t(022)) : mode_t(~mode_t(0));
    const mode_t mode = (p.executable ? executableMode_ : plainMode_) & unguarded;
    bool written = false;
    // When `safe` is false no file is written: each one is listed as FAILED, and a new file's
    // CREATE record is taken back.
    if (safe && p.inPlace) {
        StagedFile inPlace;
        written = inPlace.beginInPlace(p.path.c_str()) &&
                  inPlace.write(p.content.data(), p.content.size()) &&
                  inPlace.commitInPlace((p.oldMode | execBits) & unguarded);
    } else if (safe && p.staged) {
        // A null `file_` means a small new file written at its name. Otherwise a guarded regular
        // file keeps its old mode, another existing file gains only exec bits, and a new file gets
        // `mode`.
        written = !p.file_ ? writeNewFile(p.path.c_str(), p.content.data(), p.content.size(), mode)
                  : p.guarded && p.replacesRegular
                      ? p.file_->commitReplaceWithMode((p.oldMode | execBits) & unguarded)
                  : p.existed ? p.file_->commitReplace(execBits)
                              : p.file_->commitNew(mode);
        // Only direct writes need `noteFolder`; staged files noted their device in `queue()`.
        if (written && !p.file_)
            noteFolder(p.path);
    }
    p.file_.reset();
    if (!written) {
        failed_ = true;
        if (!p.existed)
            takeBack(at);
    }
    // `failed_` is run-wide, so after any failure `onFileInstalled` is not called even for files
    // written later.
    if (!failed_)
        installer_.onFileInstalled(p.path.c_str(), file);
    report(count, p.index);
    std::string text = written ? "" : "FAILED to ";
    text += p.existed ? "Overwrite " : "Create ";
    text += p.path;
    addListText(ui_, file.archiveKey, file.fileName, text, p.index, count, &answer);
    return answer == 0;
}
