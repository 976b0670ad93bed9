#pragma once
// The action log: a text file with one line per change of an installation, written while the
// installation runs and read back to undo it. Lines end with CR LF and carry no prefix; fields
// are separated by tabs (runs of tabs read as one separator, so no field is empty, and no field
// may hold a tab or a line break).
//
//   line 1   the uninstall description's path (may be empty)
//   line 2   the backup file's path (may be empty)
//   line 3   "NUMVARS\t<n>"
//   n lines  "VAR\t<name>\t<value>"
//   then     change records, in the order of the changes:
//            "DIR\t<levels>\t<directory ending in a backslash>"
//            "FILE\tCREATE\t<path>"  a file installed where none existed
//            "FILE\tOVER\t<path>"    a file installed over one whose content went to the backup
//            "ENV\t<sub-record>", "INI\t<sub-record>", "SHORTCUT\t<sub-record>" as built by the
//            platform's apply operations and handed back to its restore operations.
// Readers also know the keyword "REG", which nothing writes and nothing undoes.
#include "installer/engine/BufferedFile.h"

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

// The longest line a reader accepts: a record's keyword and a 2048-byte sub-record fit with room
// to spare. Longer lines are not records this installer wrote.
enum : size_t { kMaxLineLength = 4096 };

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

} // namespace actionlog
