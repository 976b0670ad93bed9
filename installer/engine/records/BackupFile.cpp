#include "installer/engine/records/BackupFile.h"
#include "installer/engine/ListText.h"

#include "installer/engine/FileUtils.h"
#include "installer/engine/InstallPaths.h"
#include "installer/engine/Logger.h"
#include "installer/engine/UiHandler.h"
#include "installer/engine/records/BufferedFile.h"
#include "installer/engine/records/StagedFile.h"
#include "platform/os/File.h"
#include "platform/os/SystemPaths.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <utility>

namespace {

constexpr const char* kWhere = "BackupFile::addFile";
// The longest name field the reader takes: the longest path and its facets.
constexpr uint16_t kMaxStoredName = BackupFile::kMaxNameLength + 128;
constexpr const char* kKindFile = "file";
constexpr const char* kKindLinked = "linked"; // a file with other names (hard links)
constexpr const char* kKindLink = "link";     // a symbolic link; the content is its text

bool readLinkText(const char* path, std::string& text) {
    return os::readSymbolicLink(path, text);
}

uint32_t low32(uint64_t value) {
    return static_cast<uint32_t>(value & 0xFFFFFFFFu);
}

// True when the file begins with the backup header's text: an earlier installation's backup.
bool isBackupFile(const char* path) {
    BufferedFile file;
    if (!file.open(path))
        return false;
    char line[512];
    if (file.readLine(line, sizeof line) == nullptr)
        return false;
    return std::strncmp(line, BackupFile::kHeaderText, sizeof BackupFile::kHeaderText - 1) == 0;
}

// Reads exactly `length` bytes; false on an error or a short read.
bool readExactly(PStream& stream, void* buffer, int length) {
    int done = 0;
    return stream.read(buffer, length, &done) == 0 && done == length;
}

bool seekForward(PStream& stream, uint64_t count) {
    return stream.seekFromCurrent(low32(count), static_cast<int32_t>(count >> 32)) == 0;
}

} // namespace

// A file read by its descriptor, not through the system's file layer, which refuses names
// longer than its path limit: a file of any name the installer could write can be saved and
// summed. A link at the name is not followed; a name that is not a regular file does not open.
class SourceFile {
public:
    explicit SourceFile(const char* path) {
        fd_ = os::openForReading(path);
        const os::Facts facts = os::factsOf(fd_);
        if (fd_ >= 0 && !facts.isRegular) {
            os::closeDescriptor(fd_);
            fd_ = -1;
        } else if (fd_ >= 0) {
            size_ = facts.size;
        }
    }
    ~SourceFile() { os::closeDescriptor(fd_); }
    SourceFile(const SourceFile&) = delete;
    SourceFile& operator=(const SourceFile&) = delete;
    bool isOpen() const { return fd_ >= 0; }
    int64_t size() const { return size_; }
    // Bytes read (fewer only at the end), or -1 with errno on an error.
    int read(void* buffer, int length) {
        int total = 0;
        while (total < length) {
            const long n = os::readSome(fd_, static_cast<char*>(buffer) + total,
                                        static_cast<size_t>(length - total));
            if (n < 0)
                return -1;
            if (n == 0)
                break;
            total += static_cast<int>(n);
        }
        return total;
    }

private:
    int fd_ = -1;
    int64_t size_ = 0;
};

namespace {

void listLine(UiHandler* ui, const std::string& text) {
    addListText(ui, text);
}

} // namespace

void xorChecksum(uint32_t& accumulator, const unsigned char* data, int32_t length) {
    if (data == nullptr || length <= 0)
        return;
    const int32_t words = length / 4;
    for (int32_t i = 0; i < words; ++i) {
        const unsigned char* p = data + 4 * static_cast<size_t>(i);
        accumulator ^= static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                       static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
    }
    for (int32_t i = words * 4; i < length; ++i)
        accumulator ^= data[i];
}

uint32_t currentChecksum(const char* path) {
    // Something else at the name now (a link the user put there) is not what was installed.
    if (!fileFacts(path).isRegular)
        return 0;
    // Opened directly, so that names of any length are read.
    SourceFile file(path);
    if (!file.isOpen())
        return 0;
    uint32_t sum = low32(static_cast<uint64_t>(file.size()));
    std::unique_ptr<unsigned char[]> buffer(new (std::nothrow) unsigned char[BackupFile::kChunk]);
    if (!buffer)
        return sum;
    for (;;) {
        const int done = file.read(buffer.get(), BackupFile::kChunk);
        if (done <= 0)
            break;
        xorChecksum(sum, buffer.get(), done);
        if (done < BackupFile::kChunk)
            break;
    }
    return sum;
}

BackupFile::~BackupFile() {
    close();
}

int BackupFile::openWrite(const char* path) {
    close();
    mode_ = kWriting;
    // The name is claimed without following a link at it; the stream then empties that file.
    if (path == nullptr || !os::createPrivateFile(path, false) ||
        stream_.openFile(path, os::GENERIC_WRITE, 0, 3) != 0) {
        failed_ = 1;
        return -1;
    }
    path_ = path;
    int done = 0;
    stream_.write(kHeaderText, kHeaderSize, &done); // the text's NUL ends the header
    return 0;
}

ErrorMessageChain BackupFile::copyOldContent(SourceFile& source, int64_t size) {
    uint64_t readCount = 0;
    uint64_t writtenCount = 0;
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[kChunk]);
    if (!buffer)
        return makeError(kWhere, -1, "Error copying stream (%i)", ENOMEM);
    while (readCount < static_cast<uint64_t>(size)) {
        const uint64_t left = static_cast<uint64_t>(size) - readCount;
        const int want = left < static_cast<uint64_t>(kChunk) ? static_cast<int>(left) : kChunk;
        const int got = source.read(buffer.get(), want);
        if (got < 0)
            return makeError(kWhere, -1, "Error copying stream (%i)", errno);
        readCount += static_cast<uint64_t>(got);
        int done = 0;
        const int error = got > 0 ? stream_.write(buffer.get(), got, &done) : 0;
        writtenCount += static_cast<uint64_t>(done > 0 ? done : 0);
        if (error != 0)
            return makeError(kWhere, -1, "Error copying stream (%i)", error);
        if (got < want)
            break;
    }
    if (readCount != static_cast<uint64_t>(size) || writtenCount != static_cast<uint64_t>(size))
        return makeError(kWhere, -1, "Copy stream mismatch: wanted %i bytes, read %i, written %i",
                         static_cast<int>(low32(static_cast<uint64_t>(size))),
                         static_cast<int>(low32(readCount)), static_cast<int>(low32(writtenCount)));
    return ErrorMessageChain();
}

ErrorMessageChain BackupFile::addFile(const char* path, uint32_t checkSum) {
    if (mode_ != kWriting)
        return makeError(kWhere, -1, "Not in write mode");
    if (failed_)
        return makeError(kWhere, -1, "There is a previous error");
    if (path == nullptr)
        return makeError(kWhere, -1, "No file name");
    const size_t nameLength = std::strlen(path);
    if (nameLength > kMaxNameLength)
        return makeError(kWhere, -1, "File name too long: %s", path);
    // What is at the name itself: a link is saved as the link, never through it.
    const FileFacts facts = fileFacts(path);
    std::string linkText;
    if (facts.isLink) {
        if (!readLinkText(path, linkText)) {
            failed_ = 1;
            return makeError(kWhere, -1, "Error reading link");
        }
    } else if (facts.exists && !facts.isRegular) {
        failed_ = 1;
        return makeError(kWhere, -1, "Not a regular file");
    } else if (isBackupFile(path)) {
        return ErrorMessageChain();
    }
    // Whatever its size, a file whose content cannot be read could not be put back.
    SourceFile source(facts.isLink ? "" : path);
    if (!facts.isLink && (!facts.exists || !source.isOpen())) {
        failed_ = 1;
        return makeError(kWhere, -1, "Error opening file");
    }

    const int64_t start = stream_.tell();
    ErrorMessageChain error;
    int done = 0;
    // The name, then behind its NUL what else the restore needs: readers that take the name as a
    // text see the path alone.
    const std::string kind = facts.isLink ? kKindLink : facts.links > 1 ? kKindLinked : kKindFile;
    char facets[96];
    std::snprintf(facets, sizeof facets, "%s %o %u %u", kind.c_str(),
                  static_cast<unsigned>(facts.mode), static_cast<unsigned>(facts.owner),
                  static_cast<unsigned>(facts.group));
    const std::string name = std::string(path) + '\0' + facets;
    const uint16_t stored = static_cast<uint16_t>(name.size() + 1);
    int64_t size = -1;
    if (stream_.writeBlock16(name.c_str(), stored, &done) != 0 || done != stored + 2) {
        error = makeError(kWhere, -1, "Error writing file name");
    } else {
        size = facts.isLink ? static_cast<int64_t>(linkText.size()) : facts.size;
        unsigned char bytes[8];
        for (int i = 0; i < 8; ++i)
            bytes[i] = static_cast<unsigned char>(static_cast<uint64_t>(size) >> (8 * i));
        if (stream_.write(bytes, 8, &done) != 0 || done < 8) {
            error = makeError(kWhere, -1, "Error writing file size");
        } else {
            for (int i = 0; i < 4; ++i)
                bytes[i] = static_cast<unsigned char>(checkSum >> (8 * i));
            if (stream_.write(bytes, 4, &done) != 0 || done < 4)
                error = makeError(kWhere, -1, "Error writing check sum");
            else if (facts.isLink)
                error =
                    stream_.write(linkText.data(), static_cast<int>(linkText.size()), &done) == 0 &&
                            done == static_cast<int>(linkText.size())
                        ? ErrorMessageChain()
                        : makeError(kWhere, -1, "Error writing link");
            else if (size != 0)
                error = copyOldContent(source, size);
        }
    }
    if (!error.isEmpty()) {
        // Only whole records stay: the end record goes where this one began.
        if (start >= 0)
            stream_.seekFromStart(low32(static_cast<uint64_t>(start)),
                                  static_cast<int32_t>(static_cast<uint64_t>(start) >> 32));
        failed_ = 1;
    }
    return error;
}

int BackupFile::openRead(const char* path) {
    close();
    if (path == nullptr || *path == '\0' ||
        stream_.openFile(path, os::GENERIC_READ, os::FILE_SHARE_READ, 0) != 0)
        return -1;
    // Records are read only from a file this installer wrote: anything else could name any path.
    char header[kHeaderSize];
    if (!readExactly(stream_, header, kHeaderSize) ||
        std::memcmp(header, kHeaderText, kHeaderSize) != 0) {
        stream_.close();
        return -1;
    }
    mode_ = kReading;
    return 0;
}

bool BackupFile::seekContent(const Record& record) {
    const uint64_t offset = static_cast<uint64_t>(record.contentOffset);
    return stream_.seekFromStart(low32(offset), static_cast<int32_t>(offset >> 32)) == 0;
}

void BackupFile::restoreOnly(std::set<std::string> paths, bool unfinishedRun) {
    restorable_ = std::move(paths);
    restricted_ = true;
    unnamedUntouched_ = unfinishedRun;
}

bool BackupFile::isCutInPlaceWrite(const Record& record) {
    // The install's own write, in a run that never finished: no one else had the file since.
    // Else a restore in place cut short: the file holds the start of the saved content.
    return finishingCutWrites_ || holdsStartOfSavedContent(record);
}

bool BackupFile::holdsStartOfSavedContent(const Record& record) {
    const char* name = record.name.c_str();
    const FileFacts facts = fileFacts(name);
    if (!facts.isRegular || facts.size < 0 || static_cast<uint64_t>(facts.size) > record.size ||
        !seekContent(record))
        return false;
    SourceFile file(name);
    if (!file.isOpen())
        return false;
    std::unique_ptr<unsigned char[]> mine(new (std::nothrow) unsigned char[kChunk]);
    std::unique_ptr<unsigned char[]> saved(new (std::nothrow) unsigned char[kChunk]);
    if (!mine || !saved)
        return false;
    for (int64_t left = facts.size; left > 0;) {
        const int want = static_cast<int>(std::min<int64_t>(left, kChunk));
        if (file.read(mine.get(), want) != want || !readExactly(stream_, saved.get(), want) ||
            std::memcmp(mine.get(), saved.get(), static_cast<size_t>(want)) != 0)
            return false;
        left -= want;
    }
    return true;
}

void BackupFile::restoreRecord(Logger& logger, UiHandler* ui, const Record& record) {
    const char* name = record.name.c_str();
    // A record is no instruction of its own: only a path the action log changed, and one the
    // uninstall could name, is written.
    const bool unsafe = !isUndoablePath(name);
    const bool unnamed = restricted_ && restorable_.count(os::toNativePath(name)) == 0;
    if (!unsafe && unnamed && unnamedUntouched_) {
        logger.logLine("Not restoring %s: the run ended before it changed it", name);
        return;
    }
    if (unsafe || unnamed) {
        logger.logLine("Not restoring %s: %s", name,
                       unsafe ? "not a safe absolute path" : "not named by the action log");
        listLine(ui, std::string("FAILED to restore ") + name +
                         (unsafe ? ": not a safe absolute path"
                                 : ": the action log names no change to it"));
        ++restoreFailures_;
        return;
    }
    const uint32_t sum = currentChecksum(name);
    if (ui != nullptr)
        ui->fileProgress(nullptr, nullptr, 0, 0);
    // What the name held, as the record's facets say; a record without them is a file whose
    // mode is not known, which keeps the installed file's.
    char kind[16] = {};
    unsigned mode = 0;
    unsigned owner = 0;
    unsigned group = 0;
    const bool known =
        std::sscanf(record.facets.c_str(), "%15s %o %u %u", kind, &mode, &owner, &group) == 4 &&
        mode <= 07777;
    // A file with other names is written in place: a write that a kill cut short left it neither
    // installed nor saved, and it is put back all the same.
    const bool linked = known && std::strcmp(kind, kKindLinked) == 0;
    if (sum != record.savedSum && !(linked && isCutInPlaceWrite(record))) {
        logger.logLine("Saved check sum different than existing one for %s; skipping", name);
        listLine(ui, std::string("Left ") + name);
        return;
    }
    bool restored = false;
    std::string why;
    if (known && std::strcmp(kind, kKindLink) == 0) {
        // A link comes back as the link.
        std::string text(static_cast<size_t>(record.size), '\0');
        restored = record.size < (1u << 16) && seekContent(record) &&
                   readExactly(stream_, text.data(), static_cast<int>(text.size())) &&
                   text.find('\0') == std::string::npos &&
                   replaceWithSymbolicLink(name, text, owner, group, &why);
        if (!restored && why.empty())
            why = "the saved link cannot be read";
    } else {
        // A file with other names is written in place, so that they all see the old content
        // again; any other goes to a file beside the installed one and takes its place only
        // when whole, with the installed file's owner. A failed restore leaves it as it was.
        StagedFile target;
        const bool inPlace = known && std::strcmp(kind, kKindLinked) == 0 &&
                             fileFacts(name).isRegular && fileFacts(name).links > 1;
        restored = (inPlace ? target.beginInPlace(name) : target.begin(name)) &&
                   seekContent(record) && target.copyFrom(stream_, record.size) &&
                   (inPlace ? target.commitInPlace(static_cast<mode_t>(mode))
                    : known ? target.commitReplaceWithMode(static_cast<mode_t>(mode))
                            : target.commitReplace());
        why = target.error();
    }
    if (!restored) {
        ++restoreFailures_;
        logger.logLine("Could not restore %s: %s", name, why.c_str());
        listLine(ui, std::string("FAILED to restore ") + name);
        return;
    }
    logger.logLine("Restored %s", name);
    listLine(ui, std::string("Restore ") + name);
}

int BackupFile::restoreAll(Logger& logger, UiHandler* ui) {
    restoreFailures_ = 0;
    if (mode_ != kReading)
        return -1;
    if (stream_.seekFromStart(kHeaderSize, 0) != 0)
        return -1;
    // The records are read first and restored newest first: a file backed up twice in one
    // installation ends with its oldest content.
    std::vector<Record> records;
    const int64_t total = stream_.getSize();
    int result = 0;
    for (;;) {
        unsigned char bytes[12];
        if (!readExactly(stream_, bytes, 2)) {
            result = -1;
            break;
        }
        const uint16_t length = static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
        char name[kMaxStoredName + 1];
        if (length == 0 || length > kMaxStoredName || !readExactly(stream_, name, length)) {
            result = -1;
            break;
        }
        name[length] = '\0';
        if (length == 1)
            break;
        const size_t pathLength = strnlen(name, length);
        const std::string facets =
            pathLength + 1 < length ? std::string(name + pathLength + 1) : std::string();
        if (!readExactly(stream_, bytes, 12)) {
            result = -1;
            break;
        }
        uint64_t size = 0;
        for (int i = 7; i >= 0; --i)
            size = size << 8 | bytes[i];
        const uint32_t savedSum =
            static_cast<uint32_t>(bytes[8]) | static_cast<uint32_t>(bytes[9]) << 8 |
            static_cast<uint32_t>(bytes[10]) << 16 | static_cast<uint32_t>(bytes[11]) << 24;
        const int64_t here = stream_.tell();
        // A record whose content runs past the end of the backup is cut: nothing of it is used.
        if (here < 0 || total < here || static_cast<uint64_t>(total - here) < size) {
            result = -1;
            break;
        }
        records.push_back({std::string(name, pathLength), size, savedSum, here, facets});
        if (!seekForward(stream_, size)) {
            result = -1;
            break;
        }
    }
    for (size_t k = records.size(); k-- > 0;)
        restoreRecord(logger, ui, records[k]);
    return result;
}

bool BackupFile::sync() {
    if (mode_ != kWriting || failed_ || path_.empty())
        return false;
    // The folder's entry for the new file once; after that its data (and size) is enough.
    if (folderSynced_)
        return syncFileData(path_.c_str());
    folderSynced_ = syncFile(path_.c_str());
    return folderSynced_;
}

void BackupFile::close() {
    if (mode_ == kWriting && stream_.isOpen()) {
        const unsigned char endRecord[3] = {1, 0, 0};
        int done = 0;
        stream_.write(endRecord, 3, &done);
        stream_.truncate();
    }
    if (mode_ != kClosed && stream_.isOpen())
        stream_.close();
    // The backup must be on the device before anything relies on it.
    if (mode_ == kWriting && !path_.empty())
        syncFile(path_.c_str());
    path_.clear();
    mode_ = kClosed;
    failed_ = 0;
    folderSynced_ = false;
}
