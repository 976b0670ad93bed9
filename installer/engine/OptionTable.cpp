#include "installer/engine/OptionTable.h"

#include "installer/engine/EngineText.h"
#include "platform/os/CommandLine.h"

#include <climits>
#include <cstring>
#include <vector>

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// How each byte of the option text reads. The escape byte makes the byte after it literal and
// is removed from values; but 0xAC is also a continuation byte of many UTF-8 characters ("\xD0\xAC"
// is a Cyrillic letter, "\xC2\xAC" the not sign), and inside a well-formed one it is text. A
// literal byte never starts a character, so an escaped lead byte cannot take the escape after it.
enum class ByteKind : unsigned char { Text, Escape, Literal };

std::vector<ByteKind> byteKinds(const std::string& text, char escape) {
    std::vector<ByteKind> kinds(text.size(), ByteKind::Text);
    for (size_t i = 0; i < text.size();) {
        const size_t character = os::utf8CharacterAt(text, i);
        if (character != 0) {
            i += character;
        } else if (text[i] == escape) {
            kinds[i] = ByteKind::Escape;
            if (i + 1 < text.size())
                kinds[i + 1] = ByteKind::Literal;
            i += 2;
        } else {
            ++i;
        }
    }
    return kinds;
}

// The option text with its escape bytes found once.
class OptionText {
public:
    OptionText(std::string text, char escape)
        : text_(std::move(text)), kinds_(byteKinds(text_, escape)) {}

    const std::string& text() const { return text_; }

    // The index of the next double quote at or after pos that no escape byte made literal, or
    // npos.
    size_t closingQuote(size_t pos) const {
        for (size_t i = pos; i < text_.size(); ++i)
            if (text_[i] == '"' && kinds_[i] != ByteKind::Literal)
                return i;
        return std::string::npos;
    }

    // The bytes [begin, end) without their escape bytes.
    std::string valueWithoutEscapes(size_t begin, size_t end) const {
        std::string out;
        out.reserve(end - begin);
        for (size_t i = begin; i < end; ++i)
            if (kinds_[i] != ByteKind::Escape)
                out += text_[i];
        return out;
    }

private:
    std::string text_;
    std::vector<ByteKind> kinds_;
};

} // namespace

const OptionTable::OptionEntry* OptionTable::find(const char* name) const {
    if (name == nullptr)
        return nullptr;
    for (const OptionEntry& e : entries_)
        if (engine::equalsNoCase(e.name.c_str(), name))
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
