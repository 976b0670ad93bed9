// The file loop's first half for one file (FileLoop.h): its path and folder, its content, the
// backup of what it replaces and its record, and its place in the batch, where it waits for the
// batch's commit.
#include "installer/engine/FileLoop.h"

#include "installer/engine/FileUtils.h"
#include "installer/engine/InstallPaths.h"
#include "installer/engine/Installer.h"
#include "installer/engine/UiHandler.h"
#include "installer/engine/records/ActionLog.h"
#include "installer/engine/records/BackupFile.h"
#include "platform/os/File.h"

#include <cstring>

namespace {

bool samePath(std::string a, std::string b) {
    return os::toNativePath(a.c_str()) == os::toNativePath(b.c_str());
}

} // namespace

void FileLoop::stageFile(const FileRecord& file, int index, int count) {
    if (!isInstalled(file))
        return;
    Pending p;
    p.file = &file;
    p.index = index;
    char path[kPathBuffer];
    if (!resolvePath(p, path))
        return;
    p.status = true;
    // The file system's own answer: a file that exists but cannot be read still exists.
    const FileFacts facts = fileFacts(path);
    NewContent content;
    const bool ready =
        readContent(p, path, facts, count, content) &&
        (facts.exists ? backUp(p, path, content.sum) : recordCreation(p, path, content.sum));
    if (!ready)
        return refuse(p, path, facts.exists);
    queue(p, path, facts, content);
}

bool FileLoop::resolvePath(Pending& p, char (&path)[kPathBuffer]) {
    const FileRecord& file = *p.file;
    char directory[kDirectoryBuffer + 1];
    bool cut = false;
    if (::expandVariables(installer_.variables(), file.destination, directory, kDirectoryBuffer,
                          &cut) != 0 ||
        cut) {
        refuse(p, cutDestinationName(file), false);
        return false;
    }
    std::strcat(directory, "\\");
    collapsePathSeparators(directory);
    auto refused = [&] {
        refuse(p, path, false);
        return false;
    };
    if (boundedFormat(path, sizeof path, "%s\\%s", directory, file.fileName) < 0 ||
        !actionlog::isFieldText(directory))
        return refused();
    collapsePathSeparators(path);
    // A path the uninstall would refuse is not installed.
    if (!isUndoablePath(path))
        return refused();
    if (ensured_.count(directory) == 0) {
        if (!installer_.recordedDirectories(log_, directory))
            return refused();
        ensured_.insert(directory);
    }
    return true;
}

std::string FileLoop::cutDestinationName(const FileRecord& file) {
    // A directory cut at a missing variable or at its length is another directory. The line
    // names it as far as it can: expanded whole when only its length was the fault, as written
    // when it names a missing variable.
    std::vector<char> whole(8192);
    const bool known = ::expandVariables(installer_.variables(), file.destination, whole.data(),
                                         static_cast<int>(whole.size())) == 0;
    std::string named = std::string(known ? whole.data() : file.destination) + "\\" + file.fileName;
    collapsePathSeparators(named.data());
    named.resize(std::strlen(named.c_str()));
    return named;
}

bool FileLoop::readContent(Pending& p, const char* path, const FileFacts& facts, int count,
                           NewContent& content) {
    const FileRecord& file = *p.file;
    // A large entry goes from the archive to its staging file piece by piece, so that the
    // memory an installation takes does not grow with its files; its check sum is taken on
    // the way. (A file with other names is written in place from memory.)
    const bool streamed = file.size >= kStreamThreshold &&
                          !(file.expandVariables && file.size < kContentBuffer) &&
                          !(facts.exists && facts.isRegular && facts.links > 1);
    return streamed ? streamContent(p, path, count, content) : extractContent(file, content);
}

bool FileLoop::streamContent(const Pending& p, const char* path, int count, NewContent& content) {
    const FileRecord& file = *p.file;
    // Its name stays shown while it is written; the bar moves inside it.
    ui_->setStatusText(path);
    content.staging = std::make_unique<StagedFile>();
    StagedFile& staging = *content.staging;
    staging.deferSync();
    uint32_t words = 0;
    uint64_t total = 0;
    const bool whole =
        staging.begin(path) && installer_.archive().inflateEntry(
                                   file.archiveKey, [&](const unsigned char* piece, size_t bytes) {
                                       xorChecksum(words, piece, static_cast<int32_t>(bytes));
                                       total += bytes;
                                       progress_.within(p.index, count, total, file.size);
                                       return staging.write(piece, bytes);
                                   }) == 0;
    if (!whole || total > 0x7FFFFFFFu)
        return false;
    content.length = static_cast<uint32_t>(total);
    // The sum's accumulator starts at the length; XOR does not mind when it comes in.
    content.sum = words ^ content.length;
    return true;
}

bool FileLoop::extractContent(const FileRecord& file, NewContent& content) {
    int32_t size = 0;
    if (installer_.extractEntryData(file.archiveKey, &size, content.data) != 0)
        return false;
    // References are expanded before the backup, so the check sum covers what is written.
    content.bytes = content.data.get();
    content.length = static_cast<uint32_t>(size);
    if (file.expandVariables && file.size < kContentBuffer) {
        content.data[file.size < content.length ? file.size : content.length] = '\0';
        bool full = false;
        // Brackets that name no variable (a .ini file's section headers) stay as written; only
        // content that would be cut short is refused.
        expandVariablesInContent(installer_.variables(),
                                 reinterpret_cast<char*>(content.data.get()), content.expanded,
                                 sizeof content.expanded, &full);
        if (full)
            return false;
        content.bytes = reinterpret_cast<const unsigned char*>(content.expanded);
        content.length = static_cast<uint32_t>(std::strlen(content.expanded));
    }
    content.sum = content.length;
    xorChecksum(content.sum, content.bytes, static_cast<int32_t>(content.length));
    return true;
}

bool FileLoop::backUp(Pending& p, const char* path, uint32_t sum) {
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
    return error.isEmpty() && log_.record(actionlog::kFile, actionlog::kOver, path);
}

bool FileLoop::recordCreation(Pending& p, const char* path, uint32_t sum) {
    // A created file's record carries the sum of its content, so that the uninstall leaves a
    // file the user changed since.
    const int64_t beforeCreate = log_.position();
    if (!log_.subRecord(actionlog::kFile, actionlog::createRecord(path, sum).c_str()))
        return false;
    p.createAt = beforeCreate;
    p.createEnd = log_.position();
    return true;
}

void FileLoop::queue(Pending& p, const char* path, const FileFacts& facts, NewContent& content) {
    const FileRecord& file = *p.file;
    const bool existed = facts.exists;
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
        p.content.assign(reinterpret_cast<const char*>(content.bytes), content.length);
        pendingBytes_ += content.length;
        pending_.push_back(std::move(p));
        return;
    }
    const bool streamed = content.staging != nullptr;
    if (!existed && !streamed && content.length <= kDirectLimit) {
        // A small new file is written at its name once its record is on the device: no
        // content of the user's is at stake, and a cut one is deleted by the undo.
        p.content.assign(reinterpret_cast<const char*>(content.bytes), content.length);
        p.staged = true;
        pendingBytes_ += content.length;
        pending_.push_back(std::move(p));
        return;
    }
    if (streamed) {
        p.file_ = std::move(content.staging);
        p.staged = true;
    } else {
        p.file_ = std::make_unique<StagedFile>();
        p.file_->deferSync();
        p.staged = p.file_->begin(path) && p.file_->write(content.bytes, content.length);
    }
    if (p.staged) {
        pendingBytes_ += content.length;
        stagedInBatch_ = true;
        noteDevice(p.file_->descriptor());
    } else if (!existed) {
        // Nothing will be made there: its record goes (the log ends with it).
        log_.truncateTo(p.createAt);
        p.createAt = -1;
    }
    pending_.push_back(std::move(p));
}
