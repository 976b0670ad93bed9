/*
 * Helpers for the action log's text format and the writer that appends its lines. The helpers
 * format and parse 8-digit hex sums, trim and skip fields, and read arbitrarily long lines in
 * pieces with a length cap. ActionLogWriter must be opened with create() before any line, record
 * or subRecord call. Each write advances written_, the end of the last whole line. truncateTo and
 * cutOut rewind or splice relative to written_. After a failed write or cut, failed_ makes every
 * later line() call refuse.
 */
#include "installer/engine/records/ActionLog.h"

#include "installer/engine/records/BackupFile.h"
#include "installer/engine/records/StagedFile.h"
#include "platform/os/Descriptor.h"
#include "platform/os/File.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace actionlog {

std::string sumField(uint32_t sum) {
    char hex[16];
    // "%08x" pads to eight lower-case digits, e.g. 0x1A2B becomes "00001a2b", the only form
    // parseSum accepts.
    std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(sum));
    return hex;
}

uint32_t contentSum(const std::string& content) {
    // The accumulator starts at the length; for "abc" no four-byte word exists, so each byte is
    // XORed alone: 3 ^ 0x61 ^ 0x62 ^ 0x63 = 0x63.
    uint32_t sum = static_cast<uint32_t>(content.size());
    xorChecksum(sum, reinterpret_cast<const unsigned char*>(content.data()),
                static_cast<int32_t>(content.size()));
    return sum;
}

std::string createRecord(const char* path, uint32_t sum) {
    return std::string(kCreate) + "\t" + path + "\t" + sumField(sum);
}

bool parseSum(const std::string& field, uint32_t* sum) {
    // Only exactly eight digits pass, and upper-case letters are refused, so "00001A2B" yields
    // false and *sum stays untouched.
    if (field.size() != 8)
        return false;
    uint32_t value = 0;
    for (char c : field) {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        if (digit < 0)
            return false;
        // The first digit ends up most significant, so "0000002f" gives 0x2F.
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    *sum = value;
    return true;
}

namespace {

bool isTrailingSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

void trimTrailingSpace(char* text) {
    if (text == nullptr)
        return;
    size_t length = std::strlen(text);
    // NULs are written over the trailing characters in place, from the end backwards.
    while (length > 0 && isTrailingSpace(text[length - 1]))
        text[--length] = '\0';
}

void trimTrailingSpace(std::string& text) {
    size_t length = text.size();
    while (length > 0 && isTrailingSpace(text[length - 1]))
        --length;
    text.resize(length);
}

const char* skipField(const char* text) {
    // Stops on the field's first tab or the end; the following run of tabs is then skipped, so
    // "A\t\tB" lands on "B".
    while (*text != '\0' && *text != '\t')
        ++text;
    while (*text == '\t')
        ++text;
    return text;
}

bool startsWith(const char* line, const char* keyword) {
    // Only the keyword's length is compared, so "FILEX" also starts with "FILE".
    return std::strncmp(line, keyword, std::strlen(keyword)) == 0;
}

bool readWholeLine(BufferedFile& log, std::string& line, bool* unusable) {
    line.clear();
    if (unusable)
        *unusable = false;
    char piece[1024];
    bool any = false;
    bool cut = false;
    bool ended = false;
    // A line longer than the piece buffer arrives in several pieces; they are joined until one
    // ends in a line feed.
    while (log.readLine(piece, sizeof piece) != nullptr) {
        any = true;
        const size_t length = std::strlen(piece);
        if (!cut) {
            line.append(piece, length);
            // Once past the limit, later pieces are still read to reach the line's end but no
            // longer kept, bounding memory.
            if (line.size() > kMaxLineLength + 2) { // CR LF do not count
                cut = true;
                line.clear();
            }
        }
        if (length > 0 && piece[length - 1] == '\n') {
            ended = true;
            break;
        }
    }
    // When nothing was read, the log has ended and false is returned with the line empty.
    if (any && (cut || !ended)) {
        line.clear();
        if (unusable)
            *unusable = true;
    }
    return any;
}

bool isFieldText(const char* text) {
    if (text == nullptr)
        return false;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p != 0; ++p) {
        if (*p < 0x20 || *p == 0x7F)
            return false;
    }
    return true;
}

} // namespace actionlog

namespace {

// Tabs separate fields; every other control character would let a line be read as more lines or
// as other fields.
bool isLineText(const std::string& text) {
    for (const char c : text) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u < 0x20 && u != '\t') || u == 0x7F)
            return false;
    }
    // The limit excludes the CR LF that line() adds.
    return text.size() <= actionlog::kMaxLineLength;
}

} // namespace

namespace {
ActionLogWriter::LineObserver lineObserver = nullptr;
} // namespace

void ActionLogWriter::setLineObserver(LineObserver observer) {
    // One observer is shared by every writer.
    lineObserver = observer;
}

ActionLogWriter::~ActionLogWriter() {
    close();
}

bool ActionLogWriter::fail(const char* what) {
    error_ = std::string(what) + ": " + std::strerror(errno);
    return false;
}

bool ActionLogWriter::create(const char* path) {
    close();
    failed_ = false;
    folderSynced_ = false;
    written_ = 0;
    error_.clear();
    path_ = path ? path : "";
    // State is reset before the open, so a failed create keeps no earlier count or error.
    fd_ = os::createPrivateNewFile(path_.c_str());
    if (fd_ < 0)
        return fail("cannot create the action log");
    return true;
}

bool ActionLogWriter::line(const std::string& text) {
    if (fd_ < 0 || failed_) {
        errno = EBADF;
        return fail("the action log is not open");
    }
    if (!isLineText(text)) {
        errno = EINVAL;
        error_ = "the record holds a line break or a control character, or is too long";
        return false;
    }
    const std::string whole = text + "\r\n";
    if (!os::writeAll(fd_, whole.data(), whole.size())) {
        fail("cannot write the action log");
        // A piece of a line is taken back, so the log keeps whole lines only.
        os::cutAt(fd_, written_);
        failed_ = true;
        return false;
    }
    written_ += static_cast<int64_t>(whole.size());
    if (lineObserver != nullptr)
        lineObserver();
    return true;
}

bool ActionLogWriter::record(const char* keyword, const char* first, const char* second) {
    // A null second field gives a two-field record.
    if (!actionlog::isFieldText(first) || (second != nullptr && !actionlog::isFieldText(second))) {
        error_ = "a field holds a line break, a tab or a control character";
        return false;
    }
    std::string text = std::string(keyword) + '\t' + first;
    if (second != nullptr)
        text += std::string("\t") + second;
    return line(text);
}

bool ActionLogWriter::subRecord(const char* keyword, const char* subRecord) {
    // The sub-record goes through line(), which allows tabs but refuses other control characters;
    // a null sub-record yields "<keyword>\t".
    return line(std::string(keyword) + '\t' + (subRecord ? subRecord : ""));
}

bool ActionLogWriter::truncateTo(int64_t position) {
    // A position past written_ is refused: the log is only ever shortened here.
    if (fd_ < 0 || position < 0 || position > written_)
        return false;
    if (!os::cutAt(fd_, position)) {
        failed_ = true;
        return fail("cannot take back a record");
    }
    written_ = position;
    return true;
}

bool ActionLogWriter::sync() {
    if (fd_ < 0)
        return false;
    if (!os::syncDescriptor(fd_, true))
        return fail("cannot write the action log to the device");
    // The folder's entry for the new log once; after that the data (and the size) is enough.
    if (!folderSynced_ && !syncFile(path_.c_str()))
        return fail("cannot write the action log to the device");
    folderSynced_ = true;
    return true;
}

bool ActionLogWriter::cutOut(int64_t from, int64_t to) {
    if (fd_ < 0 || from < 0 || to < from || to > written_)
        return false;
    // E.g. written_ 100, from 40, to 60: the 40 bytes at offset 60 are read, the file is cut at
    // 40, they are written back, and written_ becomes 80.
    std::string tail(static_cast<size_t>(written_ - to), '\0');
    const int reader = os::openForReading(path_.c_str());
    const bool ok = reader >= 0 && os::readAllAt(reader, tail.data(), tail.size(), to);
    os::closeDescriptor(reader);
    if (!ok) {
        failed_ = true;
        return fail("cannot take back a record");
    }
    // truncateTo sets failed_ itself when the cut fails.
    if (!truncateTo(from))
        return false;
    if (!os::writeAll(fd_, tail.data(), tail.size())) {
        failed_ = true;
        return fail("cannot take back a record");
    }
    written_ = from + static_cast<int64_t>(tail.size());
    return true;
}

bool ActionLogWriter::close() {
    if (fd_ < 0)
        return true;
    // The descriptor is closed whatever the sync returns; fd_ at -1 makes a later close return
    // true at once.
    const bool synced = os::syncDescriptor(fd_, false);
    os::closeDescriptor(fd_);
    fd_ = -1;
    return synced;
}
