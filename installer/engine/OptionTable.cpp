#include "installer/engine/OptionTable.h"

#include <climits>
#include <cstring>
#include <strings.h>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// The index of the next double quote at or after pos that does not directly follow the escape
// byte, or npos.
size_t closingQuote(const std::string& text, size_t pos, char escape) {
    for (size_t i = pos; i < text.size(); ++i)
        if (text[i] == '"' && !(i > 0 && text[i - 1] == escape))
            return i;
    return std::string::npos;
}

std::string withoutEscapes(const std::string& value, char escape) {
    std::string out;
    out.reserve(value.size());
    for (char c : value)
        if (c != escape)
            out += c;
    return out;
}

} // namespace

const OptionTable::OptionEntry* OptionTable::find(const char* name) const {
    if (name == nullptr)
        return nullptr;
    for (const OptionEntry& e : entries_)
        if (::strcasecmp(e.name.c_str(), name) == 0)
            return &e;
    return nullptr;
}

int OptionTable::getString(const char* name, const char** value) const {
    const OptionEntry* e = find(name);
    if (e == nullptr)
        return 0;
    *value = e->value.c_str();
    return 1;
}

int OptionTable::getInt(const char* name, int* value) const {
    const OptionEntry* e = find(name);
    if (e == nullptr)
        return 0;
    const char* p = e->value.c_str();
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\v' || *p == '\f')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    long long n = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        n = n * 10 + (*p - '0');
        if (n > static_cast<long long>(INT_MAX) + 1)
            n = static_cast<long long>(INT_MAX) + 1; // saturates below
    }
    if (negative)
        n = -n;
    if (n > INT_MAX)
        n = INT_MAX;
    *value = static_cast<int>(n);
    return 1;
}

void OptionTable::append(std::string name, std::string value) {
    entries_.push_back({std::move(name), std::move(value)});
}

int parseOptions(OptionTable& table, const char* commandLine, char escape) {
    const std::string text = commandLine ? commandLine : "";
    size_t pos = 0;
    // The program name.
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;
    if (pos < text.size() && text[pos] == '"') {
        size_t close = text.find('"', pos + 1);
        pos = close == std::string::npos ? text.size() : close + 1;
    } else {
        while (pos < text.size() && !isBlank(text[pos]))
            ++pos;
    }
    while (pos < text.size() && isBlank(text[pos]))
        ++pos;

    while (pos < text.size()) {
        bool quoted = false;
        if (text[pos] == '"') {
            quoted = true;
            ++pos;
        }
        if (pos >= text.size() || text[pos] != '-')
            return OptionTable::kNotAnOption;
        ++pos;
        if (pos < text.size() && text[pos] == '-')
            ++pos;
        const size_t nameStart = pos;
        while (pos < text.size() && text[pos] != ' ' && text[pos] != '=')
            ++pos;
        std::string name = text.substr(nameStart, pos - nameStart);
        while (pos < text.size() && text[pos] == ' ')
            ++pos;

        std::string value;
        if (pos < text.size() && text[pos] == '=') {
            while (pos < text.size() && (text[pos] == '=' || text[pos] == ' '))
                ++pos;
            if (pos < text.size() && (text[pos] == '"' || quoted)) {
                const size_t start = text[pos] == '"' ? pos + 1 : pos;
                const size_t close = closingQuote(text, start, escape);
                if (close == std::string::npos)
                    return OptionTable::kUnclosedQuote;
                value = text.substr(start, close - start);
                pos = close + 1;
            } else {
                const size_t end = text.find(' ', pos);
                value = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
                pos = end == std::string::npos ? text.size() : end + 1;
            }
            value = withoutEscapes(value, escape);
        }
        while (pos < text.size() && text[pos] == ' ')
            ++pos;
        table.append(std::move(name), std::move(value));
    }
    return 0;
}

OptionTable& programOptions() {
    static OptionTable table;
    return table;
}
