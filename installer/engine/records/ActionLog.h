#pragma once
// The action log: a text file with one line per change of an installation, written while the
// installation runs and read back to undo it. Lines end with CR LF and carry no prefix; fields
// are separated by tabs (runs of tabs read as one separator, so no field is empty, and no field
// may hold a tab or a line break). The records of values (VAR, ENV, INI, SHORTCUT) join their
// fields as RecordFields.h says, escaped where a value holds what a field cannot.
//
//   line 1   the uninstall description's path (may be empty)
//   line 2   the backup file's path (may be empty)
//   line 3   "NUMVARS\t<n>"
//   n lines  "VAR\t<name>\t<value>"
//   then     change records, in the order of the changes:
//            "DIR\t<levels>\t<directory ending in a backslash>"
//            "FILE\tCREATE\t<path>\t<sum>"  a file installed where none existed, with the
//                                   xorChecksum of its content (8 hex digits; older logs
//                                   have no sum)
//            "FILE\tOVER\t<path>"    a file installed over one whose content went to the backup
//            "ENV\t<sub-record>", "INI\t<sub-record>", "SHORTCUT\t<sub-record>" as built by the
//            platform's apply operations and handed back to its restore operations.
// Readers also know the keyword "REG", which nothing writes and nothing undoes.
#include "installer/engine/records/BufferedFile.h"

#include <cstdint>
#include <string>

namespace actionlog {

inline constexpr char kDir[] = "DIR";
inline constexpr char kFile[] = "FILE";
inline constexpr char kReg[] = "REG";
inline constexpr char kEnv[] = "ENV";
inline constexpr char kIni[] = "INI";
inline constexpr char kShortcut[] = "SHORTCUT";
inline constexpr char kCreate[] = "CREATE";
inline constexpr char kOver[] = "OVER";

// The longest line a reader accepts, and so the longest a writer writes: a record carries a
// user's value of any length a store holds in practice (a value's bytes in hex take twice their
// length, escaped text up to three times). Longer lines are not records this installer wrote.
enum : size_t { kMaxLineLength = size_t{256} << 20 };

// Cuts space, tab, CR, LF, vertical tab and form feed from the end of the text.
void trimTrailingSpace(char* text);
void trimTrailingSpace(std::string& text);

// Moves past the current field and the run of tabs behind it; the end of the text stays there.
const char* skipField(const char* text);

// True when the line starts with the keyword (compared over the keyword's length, case
// sensitive).
bool startsWith(const char* line, const char* keyword);

// Reads the next whole line (its end of line included) into `line`. False at the end of the log.
// A line longer than kMaxLineLength is read to its end and handed back empty with *unusable set,
// and so is a last line that the end of the file cut off before its line feed: a cut path is
// never taken for a whole one.
bool readWholeLine(BufferedFile& log, std::string& line, bool* unusable);

// True when the text holds no line break, tab or other control character: it can be one field of
// a record.
bool isFieldText(const char* text);

// The sub-record of a created file: "CREATE\t<path>\t<sum as 8 hex digits>".
std::string createRecord(const char* path, uint32_t sum);
// A sum as a record's field: 8 lower-case hex digits.
std::string sumField(uint32_t sum);
// The xorChecksum of a content as the record of a created file holds it (the accumulator
// starting at its length).
uint32_t contentSum(const std::string& content);
// Reads the sum field of a created file's record; false when there is none (or it is not one).
bool parseSum(const std::string& field, uint32_t* sum);

} // namespace actionlog

// Writes an action log: each line whole or not at all, never cut, never in pieces. A line that
// holds a line break or a control character (a tab only where it separates fields) or is longer
// than a reader accepts is refused before anything is written, so that no record can be read
// back as another. Every write is checked; after a failed one the log refuses every later line.
class ActionLogWriter {
public:
    ActionLogWriter() = default;
    ~ActionLogWriter(); // closes
    ActionLogWriter(const ActionLogWriter&) = delete;
    ActionLogWriter& operator=(const ActionLogWriter&) = delete;

    // Creates the file, which must not exist yet (a link at the name is not followed), readable
    // and writable by its owner only. False (error() says why) when it cannot.
    bool create(const char* path);
    bool isOpen() const { return fd_ >= 0; }
    const std::string& path() const { return path_; }

    // One line, CR LF added: false when it is refused or cannot be written whole.
    bool line(const std::string& text);
    // "<keyword>\t<field>\t<field>...": every field must be field text.
    bool record(const char* keyword, const char* first, const char* second = nullptr);
    // "<keyword>\t<sub-record>": the sub-record's fields are separated by tabs.
    bool subRecord(const char* keyword, const char* subRecord);

    // The end of what was written, and going back to it: a line written for a change that did
    // not happen is taken back.
    int64_t position() const { return written_; }
    bool truncateTo(int64_t position);
    // Takes back the lines between the two positions, keeping those after them.
    bool cutOut(int64_t from, int64_t to);
    // What was written reaches the device (and the file's folder entry too).
    bool sync();
    // Syncs and closes; false when the sync failed. Nothing happens when nothing is open.
    bool close();

    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }

    // Called after every line that reached a log; null for none. Fault-injection tests stop the
    // process there to show that every such moment can be undone.
    using LineObserver = void (*)();
    static void setLineObserver(LineObserver observer);

private:
    bool fail(const char* what);

    int fd_ = -1;
    int64_t written_ = 0;
    bool folderSynced_ = false;
    bool failed_ = false;
    std::string path_;
    std::string error_;
};
