#include "installer/engine/VariableLog.h"

#include <cstring>
#include <string>

namespace {

enum : int { kLineBuffer = 522 }; // at most 521 characters a line

bool isTrailingBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Reads one line; false when there is none or it did not fit the buffer (a valid line always
// does: "VAR", two tabs, 255 + 255 characters and CR LF).
bool readLogLine(BufferedFile& log, char (&line)[kLineBuffer]) {
    if (log.readLine(line, kLineBuffer) == nullptr)
        return false;
    const size_t length = std::strlen(line);
    return !(length == kLineBuffer - 1 && line[length - 1] != '\n');
}

// "NUMVARS", a tab, then a decimal count (leading blanks and a sign allowed).
bool parseCount(const char* line, long long& count) {
    static const char kWord[] = "NUMVARS\t";
    if (std::strncmp(line, kWord, sizeof kWord - 1) != 0)
        return false;
    const char* p = line + sizeof kWord - 1;
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    if (*p < '0' || *p > '9')
        return false;
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        if (value < 1000000000LL)
            value = value * 10 + (*p - '0');
    }
    count = negative ? -value : value;
    return true;
}

} // namespace

int readVariablesFromLog(BufferedFile* log, VariableTable& variables) {
    if (log == nullptr)
        return -1;
    char line[kLineBuffer];
    long long count = 0;
    if (!readLogLine(*log, line) || !parseCount(line, count))
        return -1;
    static const char kWord[] = "VAR\t";
    for (long long i = 0; i < count; ++i) {
        if (!readLogLine(*log, line))
            return -1;
        size_t length = std::strlen(line);
        while (length > 0 && isTrailingBlank(line[length - 1]))
            line[--length] = '\0';
        if (std::strncmp(line, kWord, sizeof kWord - 1) != 0)
            return -1;
        const char* name = line + sizeof kWord - 1;
        const char* tab = std::strchr(name, '\t');
        const size_t nameLength = tab ? static_cast<size_t>(tab - name) : std::strlen(name);
        const char* value = tab ? tab + 1 : "";
        if (nameLength == 0 || nameLength > VariableTable::kTextLimit ||
            std::strlen(value) > VariableTable::kTextLimit)
            return -1;
        variables.set(std::string(name, nameLength).c_str(), value);
    }
    return 0;
}
