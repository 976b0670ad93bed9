#include "installer/engine/OptionTable.h"

#include <climits>
#include <cstring>
#include <strings.h>
#include <vector>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Marks the bytes that belong to a well-formed multi-byte UTF-8 character. The escape byte
// 0xAC is also the last byte of many such characters ("\xD0\xAC" is a Cyrillic letter, "\xC2\xAC"
// the not sign); there it is part of the text, not an escape.
std::vector<bool> utf8Characters(const std::string& text) {
    std::vector<bool> inCharacter(text.size(), false);
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    for (size_t i = 0; i < text.size();) {
        const unsigned char lead = byte(i);
        size_t length = 0;
        unsigned char low = 0x80, high = 0xBF; // the allowed range of the second byte
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2;
        else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;
            high = lead == 0xED ? 0x9F : 0xBF;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF;
        }
        bool whole =
            length != 0 && i + length <= text.size() && byte(i + 1) >= low && byte(i + 1) <= high;
        for (size_t k = 2; whole && k < length; ++k)
            whole = byte(i + k) >= 0x80 && byte(i + k) <= 0xBF;
        if (!whole) {
            ++i;
            continue;
        }
        for (size_t k = 0; k < length; ++k)
            inCharacter[i + k] = true;
        i += length;
    }
    return inCharacter;
}

// The option text with its escape bytes found once: an escape byte that is part of a UTF-8
// character is text.
class OptionText {
public:
    OptionText(std::string text, char escape)
        : text_(std::move(text)), inCharacter_(utf8Characters(text_)), escape_(escape) {}

    const std::string& text() const { return text_; }
    bool isEscape(size_t i) const { return text_[i] == escape_ && !inCharacter_[i]; }

    // The index of the next double quote at or after pos that does not directly follow an
    // escape byte, or npos.
    size_t closingQuote(size_t pos) const {
        for (size_t i = pos; i < text_.size(); ++i)
            if (text_[i] == '"' && !(i > 0 && isEscape(i - 1)))
                return i;
        return std::string::npos;
    }

    // The bytes [begin, end) without their escape bytes.
    std::string valueWithoutEscapes(size_t begin, size_t end) const {
        std::string out;
        out.reserve(end - begin);
        for (size_t i = begin; i < end; ++i)
            if (!isEscape(i))
                out += text_[i];
        return out;
    }

private:
    std::string text_;
    std::vector<bool> inCharacter_;
    char escape_;
};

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
    const OptionText options(commandLine ? commandLine : "", escape);
    const std::string& text = options.text();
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
        size_t valueBegin = pos;
        size_t valueEnd = pos;
        if (pos < text.size() && text[pos] == '=') {
            while (pos < text.size() && (text[pos] == '=' || text[pos] == ' '))
                ++pos;
            if (pos < text.size() && (text[pos] == '"' || quoted)) {
                const size_t start = text[pos] == '"' ? pos + 1 : pos;
                const size_t close = options.closingQuote(start);
                if (close == std::string::npos)
                    return OptionTable::kUnclosedQuote;
                valueBegin = start;
                valueEnd = close;
                pos = close + 1;
            } else {
                const size_t end = text.find(' ', pos);
                valueBegin = pos;
                valueEnd = end == std::string::npos ? text.size() : end;
                pos = end == std::string::npos ? text.size() : end + 1;
            }
            value = options.valueWithoutEscapes(valueBegin, valueEnd);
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
