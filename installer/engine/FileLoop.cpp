// The file loop (FileLoop.h): the batches, the folders a batch needs, and the commit that names
// the files and plays the handler's calls back.
#include "installer/engine/FileLoop.h"

#include "installer/engine/ActionLog.h"
#include "installer/engine/BackupFile.h"
#include "installer/engine/FileUtils.h"
#include "installer/engine/InstallPaths.h"
#include "installer/engine/Installer.h"
#include "installer/engine/ListText.h"
#include "installer/engine/UiHandler.h"
#include "platform/os/File.h"

#include <algorithm>
#include <cstring>

namespace {

enum : int {
    kDirectoryBuffer = 256, // a destination directory: 255 characters ...
    kPathBuffer = 512,      // ... and the path of a file in it
    kContentBuffer = 512,   // a file whose references are expanded
};

bool samePath(std::string a, std::string b) {
    return os::toNativePath(a.c_str()) == os::toNativePath(b.c_str());
}

} // namespace

FileLoop::FileLoop(Installer& installer, UiHandler* ui, BackupFile& backup, ActionLogWriter& log)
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

bool FileLoop::run() {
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
    return file.fileSet < 0 || file.fileSet >= static_cast<int>(sets.size()) ||
           conditionHolds(sets[static_cast<size_t>(file.fileSet)].condition);
}

void FileLoop::prepareFolders(size_t from, size_t to) {
    const auto& files = installer_.description().files();
    std::vector<std::pair<std::string, int>> plan;
    std::set<std::string> planned;
    for (size_t i = from; i < to; ++i) {
        const FileRecord& file = files[i];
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

void FileLoop::stageFile(const FileRecord& file, int index, int count) {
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
        const bool known = ::expandVariables(installer_.variables(), file.destination, whole.data(),
                                             static_cast<int>(whole.size())) == 0;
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
            expandVariablesInContent(installer_.variables(), reinterpret_cast<char*>(data.get()),
                                     expanded, sizeof expanded, &full);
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
    if (!existed && !log_.subRecord(actionlog::kFile, actionlog::createRecord(path, sum).c_str()))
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
    p.guarded =
        isUninstaller || (!uninstallDescription_.empty() && samePath(uninstallDescription_, path));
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

void FileLoop::noteFolder(const std::string& path) {
    if (!devices_.empty())
        return; // the usual case: one file system, already noted
    const std::string native = os::toNativePath(path.c_str());
    os::Folder folder;
    if (folder.open(native.substr(0, native.find_last_of('/') + 1)))
        noteDevice(folder.descriptor());
}

void FileLoop::noteDevice(int fd) {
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

void FileLoop::takeBack(size_t at) {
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

bool FileLoop::commitBatch(int count) {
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

bool FileLoop::commitFile(size_t at, int count, bool safe) {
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
        written = !p.file_ ? writeNewFile(p.path.c_str(), p.content.data(), p.content.size(), mode)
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
