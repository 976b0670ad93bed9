#pragma once
// The action-log records of environment and .ini changes: built from what the change found and
// did, and read back by its restore. Their fields are joined by RecordFields.h, so that every
// value comes back as it was, whatever it holds.
//
// Environment ("<kind>\t<fields>"):
//   "NONE"                             nothing was changed
//   "CREATE\t<name>"                   the variable was absent and made by a Replace
//   "REPLACE\t<name>\t<previous>"      a Replace over a present value; behind it the type's word
//                                      when the type is not REG_SZ ("REG_EXPAND_SZ"; for a value
//                                      that is no text, "REG_DWORD", "REG_BINARY", "REG_NONE" or
//                                      "REG_<number>", the previous value then being its bytes
//                                      in hex), or "REG_SZ" when the text ends in a blank; behind
//                                      that "BYTES" when a text value's bytes are not its text
//                                      and one terminating NUL (a NUL inside, or none at the
//                                      end): the previous value is then its bytes in hex
//   "ADD\t<name>\t<added text>"        an Append (";" + value), an Insert (value + ";") or a new
//                                      variable (the value); behind it "REG_EXPAND_SZ" when the
//                                      value keeps that type (or "REG_SZ" before a blank that
//                                      ends the text), then "APPEND", "INSERT" or "NEW" where
//                                      the added text alone would tell another kind of change
//                                      (or is empty)
// .ini:
//   "NONE"
//   "CREATE\t<file>\t<section>\t<key>\t<new value>" the key was missing or empty; behind it
//       "NEWSECTION" (the file had no such section), "NEWFILE" (there was no file),
//       "EMPTYKEY" (the key stood there empty)
//   "REPLACE\t<file>\t<section>\t<key>\t<previous value as the file held it>"
#include <cstdint>
#include <string>

namespace changerecord {

enum class EnvKind { None, Create, Replace, Add };
enum class AddMode { Append, Insert, New };

struct EnvRecord {
    EnvKind kind = EnvKind::None;
    std::string name;
    // Replace: the previous value (its text, or for a type that is no text its bytes); Add: the
    // added text.
    std::string value;
    // Replace: the previous value's type; Add: the type the changed value keeps.
    uint32_t type = 1;           // REG_SZ
    AddMode mode = AddMode::New; // Add
    // Replace of a text type: the value is the value's exact bytes, not its text.
    bool bytes = false;
};

std::string envRecordText(const EnvRecord& record);
// False when the text is not a record of a known kind that reads whole (fields missing, a word
// behind them that is none of the record's, an escape or hex text that is not well formed).
// An empty text and an unknown kind read as None.
bool parseEnvRecord(const std::string& text, EnvRecord& record);

// The kind of change an ADD record's added text tells on its own: ";v" appended, "v;" inserted,
// "v" a new variable.
AddMode addModeOf(const std::string& added);

enum class IniKind { None, Create, Replace };

struct IniRecord {
    IniKind kind = IniKind::None;
    std::string file;
    std::string section;
    std::string key;
    std::string value; // Create: the new value; Replace: the previous one
    bool newSection = false;
    bool newFile = false;
    bool emptyKey = false;
};

std::string iniRecordText(const IniRecord& record);
// False when the text is a CREATE or REPLACE record that does not read whole.
bool parseIniRecord(const std::string& text, IniRecord& record);

} // namespace changerecord
