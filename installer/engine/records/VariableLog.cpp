/*
 * Writes and reads the variable section of the action log. variableRecord builds one VAR line,
 * using the short plain form when the value is empty and the name can stand unescaped, and escaped
 * fields otherwise. parseVariableRecord takes either form apart. readVariablesFromLog reads the
 * NUMVARS header, then exactly that many VAR lines, checking each one before setting it in the
 * table.
 */
#include "installer/engine/records/VariableLog.h"

#include "installer/engine/records/ActionLog.h"
#include "installer/engine/records/RecordFields.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// sizeof kWord is 4 (three letters and the terminator), so the parser uses it both as the length
// of "VAR\t" and as the offset where the name starts.
constexpr char kWord[] = "VAR";

// "NUMVARS", a tab, then a decimal count (leading blanks and a sign allowed).
bool parseCount(const char* line, long long& count) {
    static const char kCountWord[] = "NUMVARS\t";
    if (std::strncmp(line, kCountWord, sizeof kCountWord - 1) != 0)
        return false;
    const char* p = line + sizeof kCountWord - 1;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return false;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        // Digits are still consumed but stop adding once the value reaches 1e9, so the count
        // cannot overflow: "12345678901" reads as 1234567890.
        if (value < 1000000000LL)
            value = value * 10 + (*p - '0');
    }
    count = negative ? -value : value;
    return true;
}

} // namespace

std::string variableRecord(const char* name, const char* value) {
    const std::string n = name ? name : "";
    const std::string v = value ? value : "";
    // An empty value keeps the line every reader knows, as long as the name ends the line well.
    if (v.empty() && actionlog::isPlainField(n, true))
        return std::string(kWord) + "\t" + n + "\t";
    return actionlog::joinFields({kWord, n, v});
}

bool parseVariableRecord(const std::string& line, std::string& name, std::string& value) {
    if (line.compare(0, sizeof kWord, std::string(kWord) + "\t") != 0)
        return false;
    // An escaped line must split into exactly tag, name and value. The plain form below instead
    // takes everything after the name's tab as the value, later tabs included.
    if (actionlog::isEscapedRecord(line)) {
        std::vector<std::string> fields;
        if (!actionlog::splitFields(line, fields) || fields.size() != 3)
            return false;
        name = fields[1];
        value = fields[2];
        return true;
    }
    const size_t at = sizeof kWord;
    const size_t tab = line.find('\t', at);
    name = line.substr(at, tab == std::string::npos ? std::string::npos : tab - at);
    value = tab == std::string::npos ? std::string() : line.substr(tab + 1);
    return !name.empty();
}

int readVariablesFromLog(BufferedFile* log, VariableTable& variables) {
    if (log == nullptr)
        return -1;
    std::string line;
    bool unusable = false;
    long long count = 0;
    if (!actionlog::readWholeLine(*log, line, &unusable) || unusable ||
        !parseCount(line.c_str(), count))
        return -1;
    // A negative count runs this loop zero times, so no VAR lines are read and the result is 0.
    for (long long i = 0; i < count; ++i) {
        if (!actionlog::readWholeLine(*log, line, &unusable) || unusable)
            return -1;
        actionlog::trimTrailingSpace(line);
        std::string name;
        std::string value;
        if (!parseVariableRecord(line, name, value) || name.size() > VariableTable::kTextLimit ||
            value.size() > VariableTable::kTextLimit ||
            std::memchr(name.data(), 0, name.size()) != nullptr ||
            std::memchr(value.data(), 0, value.size()) != nullptr)
            return -1;
        variables.set(name.c_str(), value.c_str());
    }
    return 0;
}
