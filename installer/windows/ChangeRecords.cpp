/*
 * Builds and reads back the action-log records of environment and .ini changes. The writers gather
 * fields and join them with actionlog::joinFields. The readers split a record with recordFields,
 * which falls back to a plain tab split when the escapes do not read, so the kind and name still
 * come back. Type, mode and flag words are optional trailing fields. parseTypeWord accepts only
 * the spelling typeWord writes, so each type is read from one spelling. Values of non-text types,
 * and text values marked BYTES, are stored as lowercase hex through toHex and fromHex.
 */
#include "installer/windows/ChangeRecords.h"

#include "installer/engine/records/RecordFields.h"
#include "platform/os/Registry.h"

#include <algorithm>
#include <vector>

namespace changerecord {

namespace {

// Kind words, each the first field of a record.
constexpr const char* kNone = "NONE";
constexpr const char* kCreate = "CREATE";
constexpr const char* kReplace = "REPLACE";
constexpr const char* kAdd = "ADD";

// Trailing words: the first three flag an .ini record, BYTES marks a Replace whose text value is
// stored as hex.
constexpr const char* kNewSection = "NEWSECTION";
constexpr const char* kNewFile = "NEWFILE";
constexpr const char* kEmptyKey = "EMPTYKEY";
constexpr const char* kBytes = "BYTES";

struct TypeWord {
    uint32_t type;
    const char* word;
};
// Named types; typeWord spells any other type as "REG_<decimal>".
constexpr TypeWord kTypeWords[] = {
    {os::REG_NONE, "REG_NONE"},           {os::REG_SZ, "REG_SZ"},
    {os::REG_EXPAND_SZ, "REG_EXPAND_SZ"}, {os::REG_BINARY, "REG_BINARY"},
    {os::REG_DWORD, "REG_DWORD"},
};

struct ModeWord {
    AddMode mode;
    const char* word;
};
constexpr ModeWord kModeWords[] = {
    {AddMode::Append, "APPEND"}, {AddMode::Insert, "INSERT"}, {AddMode::New, "NEW"}};

bool isText(uint32_t type) {
    return type == os::REG_SZ || type == os::REG_EXPAND_SZ;
}

std::string typeWord(uint32_t type) {
    for (const TypeWord& t : kTypeWords) {
        if (t.type == type)
            return t.word;
    }
    // A type with no entry in kTypeWords, such as 7, becomes "REG_7".
    return "REG_" + std::to_string(type);
}

bool parseTypeWord(const std::string& word, uint32_t* type) {
    for (const TypeWord& t : kTypeWords) {
        if (word == t.word) {
            *type = t.type;
            return true;
        }
    }
    // "REG_<number>": only the spelling typeWord gives, for a type without a name.
    if (word.size() < 5 || word.compare(0, 4, "REG_") != 0 || word.size() > 14 ||
        (word[4] == '0' && word.size() > 5))
        return false;
    // Summed in 64 bits, so ten digits cannot wrap before the 0xFFFFFFFF test; the size cap of 14
    // is "REG_" plus at most ten digits.
    uint64_t value = 0;
    for (size_t i = 4; i < word.size(); ++i) {
        if (word[i] < '0' || word[i] > '9')
            return false;
        value = value * 10 + static_cast<uint64_t>(word[i] - '0');
    }
    // Comparing with typeWord rejects a number whose type has a name in kTypeWords, so that type
    // reads only from its name.
    if (value > 0xFFFFFFFFu || typeWord(static_cast<uint32_t>(value)) != word)
        return false;
    *type = static_cast<uint32_t>(value);
    return true;
}

bool parseModeWord(const std::string& word, AddMode* mode) {
    for (const ModeWord& m : kModeWords) {
        if (word == m.word) {
            *mode = m.mode;
            return true;
        }
    }
    return false;
}

// Two lowercase digits per byte, high nibble first: byte 0x3A gives "3a".
std::string toHex(const std::string& bytes) {
    static const char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        const unsigned char u = static_cast<unsigned char>(c);
        out += kHex[u >> 4];
        out += kHex[u & 0xF];
    }
    return out;
}

// Accepts only what toHex writes. An odd length or any character outside 0-9 and a-f fails, and
// bytes may then hold the part already decoded.
bool fromHex(const std::string& text, std::string& bytes) {
    auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    if (text.size() % 2 != 0)
        return false;
    bytes.clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        const int h = digit(text[i]);
        const int l = digit(text[i + 1]);
        if (h < 0 || l < 0)
            return false;
        bytes += static_cast<char>(h << 4 | l);
    }
    return true;
}

// Decides whether a type word must follow the value, so that a text's trailing blank never ends
// the line.
bool endsInBlank(const std::string& text) {
    return !text.empty() && text.back() == ' ';
}

// The record's fields; for one whose escapes do not read, its fields as written, so that the
// restore can still tell which change it cannot undo. *whole says which.
std::vector<std::string> recordFields(const std::string& text, bool* whole) {
    std::vector<std::string> fields;
    *whole = actionlog::splitFields(text, fields);
    if (!*whole) {
        // The <= keeps a trailing empty field: "a\tb\t" gives "a", "b", "", and an empty text
        // gives one empty field.
        for (size_t pos = 0; pos <= text.size();) {
            const size_t tab = std::min(text.find('\t', pos), text.size());
            fields.push_back(text.substr(pos, tab - pos));
            pos = tab + 1;
        }
    }
    return fields;
}

bool startsWith(const std::string& text, const char* word) {
    return text.compare(0, std::char_traits<char>::length(word), word) == 0;
}

} // namespace

// The front is tested first: ";" alone counts as Append, "x;" as Insert, and both "" and "x" as
// New.
AddMode addModeOf(const std::string& added) {
    if (!added.empty() && added.front() == ';')
        return AddMode::Append;
    if (!added.empty() && added.back() == ';')
        return AddMode::Insert;
    return AddMode::New;
}

std::string envRecordText(const EnvRecord& record) {
    std::vector<std::string> fields;
    switch (record.kind) {
    case EnvKind::None:
        return kNone;
    case EnvKind::Create:
        fields = {kCreate, record.name};
        break;
    case EnvKind::Replace:
        // The previous value is written as text only for a text type not marked as bytes; every
        // other value is written in hex.
        fields = {kReplace, record.name,
                  isText(record.type) && !record.bytes ? record.value : toHex(record.value)};
        // A text ending in a blank is followed by its type, so that it does not end the line.
        if (record.type != os::REG_SZ || endsInBlank(record.value) || record.bytes)
            fields.push_back(typeWord(record.type));
        // The type word is always written when bytes is set, so BYTES lands after it, where the
        // parser looks for it.
        if (record.bytes && isText(record.type))
            fields.push_back(kBytes);
        break;
    case EnvKind::Add:
        fields = {kAdd, record.name, record.value};
        if (record.type != os::REG_SZ || endsInBlank(record.value))
            fields.push_back(typeWord(record.type));
        // Example: mode Append with added text "x" writes "APPEND", because "x" alone would read
        // as New.
        if (record.value.empty() || addModeOf(record.value) != record.mode) {
            for (const ModeWord& m : kModeWords) {
                if (m.mode == record.mode)
                    fields.push_back(m.word);
            }
        }
        break;
    }
    return actionlog::joinFields(fields);
}

bool parseEnvRecord(const std::string& text, EnvRecord& record) {
    // Reset first, so that any early return leaves defaults plus whatever was read.
    record = EnvRecord{};
    bool whole = true;
    const std::vector<std::string> fields = recordFields(text, &whole);
    if (fields.empty())
        return true;
    const std::string& kind = fields[0];
    if (startsWith(kind, kCreate)) {
        record.kind = EnvKind::Create;
        record.name = fields.size() > 1 ? fields[1] : "";
        // CREATE carries at most a name; extra fields make the record read false while it keeps
        // its kind and name.
        return whole && fields.size() <= 2;
    }
    const bool replace = startsWith(kind, kReplace);
    if (!replace && !startsWith(kind, kAdd))
        return whole; // a kind without an undo
    record.kind = replace ? EnvKind::Replace : EnvKind::Add;
    record.name = fields.size() > 1 ? fields[1] : "";
    record.value = fields.size() > 2 ? fields[2] : "";
    // The kind, name and value are set before this return, so a caller can still tell which change
    // did not read.
    if (!whole)
        return false;
    bool typed = false;
    bool moded = false;
    // Trailing words come in any order, each at most once. BYTES is accepted only on a Replace,
    // after a text type word. Any other word fails the record.
    for (size_t i = 3; i < fields.size(); ++i) {
        uint32_t type = 0;
        AddMode mode = AddMode::New;
        if (!typed && parseTypeWord(fields[i], &type)) {
            record.type = type;
            typed = true;
        } else if (!replace && !moded && parseModeWord(fields[i], &mode)) {
            record.mode = mode;
            moded = true;
        } else if (replace && typed && !record.bytes && isText(record.type) &&
                   fields[i] == kBytes) {
            record.bytes = true;
        } else {
            return false;
        }
    }
    // An Add without a mode word takes the mode its text tells, and it reads only with a text
    // type.
    if (!replace) {
        if (!moded)
            record.mode = addModeOf(record.value);
        return isText(record.type);
    }
    // The hex is decoded in place, so value ends up holding the raw bytes.
    if (!isText(record.type) || record.bytes) {
        std::string bytes;
        if (!fromHex(record.value, bytes))
            return false;
        record.value = bytes;
    }
    return true;
}

std::string iniRecordText(const IniRecord& record) {
    if (record.kind == IniKind::None)
        return kNone;
    // Always five leading fields, even when they are empty, so the reader can index them by
    // position.
    std::vector<std::string> fields = {record.kind == IniKind::Create ? kCreate : kReplace,
                                       record.file, record.section, record.key, record.value};
    if (record.newSection)
        fields.push_back(kNewSection);
    if (record.newFile)
        fields.push_back(kNewFile);
    if (record.emptyKey)
        fields.push_back(kEmptyKey);
    return actionlog::joinFields(fields);
}

bool parseIniRecord(const std::string& text, IniRecord& record) {
    record = IniRecord{};
    bool whole = true;
    std::vector<std::string> fields = recordFields(text, &whole);
    if (fields.empty() || (fields[0] != kCreate && fields[0] != kReplace))
        return whole;
    record.kind = fields[0] == kCreate ? IniKind::Create : IniKind::Replace;
    // Missing fields are padded with empty strings, so indexes 1 to 4 are always valid; a short
    // record still returns whole.
    fields.resize(std::max<size_t>(fields.size(), 5));
    record.file = fields[1];
    record.section = fields[2];
    record.key = fields[3];
    record.value = fields[4];
    // Flags are matched anywhere after the value, and unknown words are passed over rather than
    // failing the record.
    for (size_t i = 5; i < fields.size(); ++i) {
        record.newSection = record.newSection || fields[i] == kNewSection;
        record.newFile = record.newFile || fields[i] == kNewFile;
        record.emptyKey = record.emptyKey || fields[i] == kEmptyKey;
    }
    return whole;
}

} // namespace changerecord
