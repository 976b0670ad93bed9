#pragma once
// The installer program's command line as a table of named options, in command-line order.
//
// The text after the program name is a run of tokens "-name", "-name=value" or "--name=value",
// separated by spaces. A value may be enclosed in double quotes, and so may the whole token from
// the '-' on. The escape byte makes the byte after it literal: a double quote that does not end
// a quoted value, or the escape byte itself. Escape bytes are removed from values (names keep
// theirs). A byte of the escape's value that is part of a well-formed multi-byte UTF-8
// character (0xAC ends "\xD0\xAC", "\xC2\xAC" and many more) belongs to that character: it
// neither escapes nor is removed; a literal byte never starts such a character. Blanks and
// further '=' after '=' are passed over. Lookups take the first entry whose name matches without
// regard to ASCII case.
#include <string>
#include <vector>

class OptionTable {
public:
    enum : int {
        kNotAnOption = -1,   // a token that does not start with '-'
        kUnclosedQuote = -2, // a quoted value without its closing quote
    };

    OptionTable() = default;

    // 1 and *value pointed at the entry's value (owned by the table) when an entry has this
    // name; 0 and *value untouched otherwise.
    int getString(const char* name, const char** value) const;
    // 1 and *value set to the decimal value of the entry's text (leading blanks, an optional
    // sign, digits; anything else ends the number; nothing reads as 0; values beyond the int
    // range saturate); 0 and *value untouched otherwise.
    int getInt(const char* name, int* value) const;

    int count() const { return static_cast<int>(entries_.size()); }
    const std::string& name(int index) const { return entries_[index].name; }
    const std::string& value(int index) const { return entries_[index].value; }

    // Appends one entry (a copy of both texts).
    void append(std::string name, std::string value);
    // Frees every entry.
    void clear() { entries_.clear(); }

private:
    struct OptionEntry {
        std::string name;
        std::string value; // empty when the option had no value
    };
    const OptionEntry* find(const char* name) const;

    std::vector<OptionEntry> entries_;
};

// Skips the program name at the start of a whole command line (a double-quoted name runs to its
// closing quote, any other to the first blank) and parses the rest into the table: 0, or
// kNotAnOption / kUnclosedQuote when parsing stopped; entries parsed before the error stay.
int parseOptions(OptionTable& table, const char* commandLine, char escape);

// The escape byte the installer program uses.
inline constexpr char kOptionEscapeByte = static_cast<char>(0xAC);

// The option table of the running program: filled once by the program's entry, read by the
// front ends (the console dialogue reads "quiet").
OptionTable& programOptions();
