// Fuzz entry of the action log's value records: every record the writers make reads back, as
// the uninstall reads it, to the fields it was made of. The input's NUL-separated pieces are a
// control piece (its bytes choose types, modes and flags) and then the texts: a name, a value
// (of any length in the records: they carry whatever the stores hold), a file, a section and a
// key. From them the entry builds the variable's VAR line, every kind of
// environment record and both kinds of .ini record, writes each through the action-log writer
// into a log of its own, and reads the log back line by line as the uninstall does (the
// variables through their own reader). A record whose fields all stand as they are must also be
// the plain one, the fields joined by tabs, as any reader of the log knows it.
#include "FuzzSupport.h"
#include "installer/engine/model/Variables.h"
#include "installer/engine/records/ActionLog.h"
#include "installer/engine/records/BufferedFile.h"
#include "installer/engine/records/RecordFields.h"
#include "installer/engine/records/VariableLog.h"
#include "installer/windows/ChangeRecords.h"
#include "platform/os/Registry.h"

#include <cstdio>
#include <string>
#include <vector>

namespace {

using changerecord::AddMode;
using changerecord::EnvKind;
using changerecord::EnvRecord;
using changerecord::IniKind;
using changerecord::IniRecord;

std::string cut(const std::string& text, size_t limit = VariableTable::kTextLimit) {
    return text.substr(0, limit);
}

// Writes the lines as the install writes them, into a new log; reads them back as the uninstall
// reads its records: whole lines, trailing white space cut, the keyword and its tabs skipped.
std::vector<std::string> roundTrip(const std::vector<std::string>& lines) {
    const std::string path = qkfuzz::file("records.log");
    std::remove(path.c_str());
    {
        ActionLogWriter log;
        qkfuzz::check(log.create(path.c_str()));
        for (const std::string& line : lines)
            qkfuzz::check(log.line(line));
        qkfuzz::check(log.close());
    }
    BufferedFile reader;
    qkfuzz::check(reader.open(path.c_str()));
    std::vector<std::string> read;
    std::string line;
    bool unusable = false;
    while (actionlog::readWholeLine(reader, line, &unusable)) {
        qkfuzz::check(!unusable);
        actionlog::trimTrailingSpace(line);
        read.push_back(actionlog::skipField(line.c_str()));
    }
    qkfuzz::check(read.size() == lines.size());
    return read;
}

bool allPlain(const std::vector<std::string>& fields) {
    for (size_t i = 0; i < fields.size(); ++i) {
        if (!actionlog::isPlainField(fields[i], i + 1 == fields.size()))
            return false;
    }
    return true;
}

std::string joined(const std::vector<std::string>& fields) {
    std::string out;
    for (const std::string& f : fields)
        out += (out.empty() ? "" : "\t") + f;
    return out;
}

void checkVariable(const std::string& name, const std::string& value) {
    // The table keeps values with their separator runs collapsed: the log holds them so.
    std::string stored = value;
    collapsePathSeparators(stored.data());
    stored.resize(std::char_traits<char>::length(stored.c_str()));
    const std::string record = variableRecord(name.c_str(), stored.c_str());
    if (allPlain({"VAR", name, stored}))
        qkfuzz::check(record == joined({"VAR", name, stored}));

    const std::string path = qkfuzz::file("variables.log");
    std::remove(path.c_str());
    {
        ActionLogWriter log;
        qkfuzz::check(log.create(path.c_str()));
        qkfuzz::check(log.line("NUMVARS\t2") && log.line(record) && log.line("VAR\tNEXT\t1"));
        qkfuzz::check(log.close());
    }
    BufferedFile reader;
    qkfuzz::check(reader.open(path.c_str()));
    VariableTable variables;
    qkfuzz::check(readVariablesFromLog(&reader, variables) == 0);
    qkfuzz::check(variables.count() == (name == "NEXT" ? 1 : 2));
    const VariableRecord& first = variables.records()[0];
    qkfuzz::check(first.name == name);
    qkfuzz::check(name == "NEXT" || first.value == stored);
}

bool sameEnv(const EnvRecord& a, const EnvRecord& b) {
    if (a.kind != b.kind || a.name != b.name)
        return false;
    if (a.kind == EnvKind::Create || a.kind == EnvKind::None)
        return true;
    return a.value == b.value && a.type == b.type && (a.kind != EnvKind::Add || a.mode == b.mode) &&
           (a.kind != EnvKind::Replace || a.bytes == b.bytes);
}

bool sameIni(const IniRecord& a, const IniRecord& b) {
    return a.kind == b.kind && a.file == b.file && a.section == b.section && a.key == b.key &&
           a.value == b.value && a.newSection == b.newSection && a.newFile == b.newFile &&
           a.emptyKey == b.emptyKey;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (size_t i = 0; i <= size; ++i) {
        if (i == size || data[i] == 0) {
            pieces.emplace_back(reinterpret_cast<const char*>(data) + start, i - start);
            start = i + 1;
        }
    }
    pieces.resize(std::max<size_t>(pieces.size(), 6));
    const std::string& control = pieces[0];
    auto choice = [&](size_t index) {
        return index < control.size() ? static_cast<unsigned char>(control[index]) : 0u;
    };
    const std::string name = cut(pieces[1]);
    const std::string value = pieces[2];
    const std::string file = cut(pieces[3], 511);
    const std::string section = cut(pieces[4]);
    const std::string key = cut(pieces[5]);

    checkVariable(name, cut(value));

    // Environment records: a value that is no text is any bytes (0xFE stands for a NUL here).
    const uint32_t textType = choice(0) & 1 ? os::REG_EXPAND_SZ : os::REG_SZ;
    const uint32_t anyTypes[] = {os::REG_SZ,     os::REG_EXPAND_SZ, os::REG_NONE,
                                 os::REG_BINARY, os::REG_DWORD,     0x7FFFu + choice(1)};
    const uint32_t replaceType = anyTypes[choice(2) % 6];
    // A text whose bytes are not its text and one terminator is carried as its bytes.
    const bool textBytes =
        (replaceType == os::REG_SZ || replaceType == os::REG_EXPAND_SZ) && (choice(5) & 1) != 0;
    std::string bytes = value;
    if ((replaceType != os::REG_SZ && replaceType != os::REG_EXPAND_SZ) || textBytes) {
        for (char& c : bytes)
            c = c == '\xFE' ? '\0' : c;
    }
    const AddMode modes[] = {AddMode::Append, AddMode::Insert, AddMode::New};
    const AddMode mode = modes[choice(3) % 3];
    std::string added = value;
    if (mode == AddMode::Append)
        added = ";" + value;
    else if (mode == AddMode::Insert)
        added = value + ";";
    std::vector<EnvRecord> env = {
        {EnvKind::Create, name, "", os::REG_SZ, AddMode::New, false},
        {EnvKind::Replace, name, bytes, replaceType, AddMode::New, textBytes},
        {EnvKind::Add, name, added, textType, mode, false},
        {EnvKind::None, "", "", os::REG_SZ, AddMode::New, false},
    };
    // Inis: flags from the control piece, on the records that carry them.
    const unsigned flags = choice(4);
    std::vector<IniRecord> ini = {
        {IniKind::Create, file, section, key, value, (flags & 1) != 0, (flags & 2) != 0,
         (flags & 4) != 0},
        {IniKind::Replace, file, section, key, value, false, false, false},
        {IniKind::None, "", "", "", "", false, false, false},
    };

    std::vector<std::string> lines;
    for (const EnvRecord& r : env)
        lines.push_back(std::string(actionlog::kEnv) + "\t" + changerecord::envRecordText(r));
    for (const IniRecord& r : ini)
        lines.push_back(std::string(actionlog::kIni) + "\t" + changerecord::iniRecordText(r));
    const std::vector<std::string> read = roundTrip(lines);
    for (size_t i = 0; i < env.size(); ++i) {
        EnvRecord back;
        qkfuzz::check(changerecord::parseEnvRecord(read[i], back));
        qkfuzz::check(sameEnv(env[i], back));
    }
    for (size_t i = 0; i < ini.size(); ++i) {
        IniRecord back;
        qkfuzz::check(changerecord::parseIniRecord(read[env.size() + i], back));
        qkfuzz::check(sameIni(ini[i], back));
    }
    // Where every field stands as it is, the record is the plain one.
    if (allPlain({"CREATE", file, section, key, value}))
        qkfuzz::check(changerecord::iniRecordText(ini[1]) ==
                      joined({"REPLACE", file, section, key, value}));
    if (allPlain({"CREATE", name}))
        qkfuzz::check(changerecord::envRecordText(env[0]) == "CREATE\t" + name);
    return 0;
}
