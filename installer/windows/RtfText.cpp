#include "installer/windows/RtfText.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace wizard {

namespace {

// Windows-1252 characters 0x80 to 0x9f as Unicode; 0 where the code page has none.
constexpr uint16_t kCp1252High[32] = {
    0x20ac, 0,      0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017d, 0,      0,      0x2018, 0x2019, 0x201c, 0x201d, 0x2022,
    0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0,      0x017e, 0x0178};

// Standard UTF-8 encoding, one to four bytes: U+2014 (below 0x10000) gives the three bytes 0xe2
// 0x80 0x94.
void appendUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xc0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xe0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
}

// Bytes outside 0x80 to 0x9f keep their value as the code point; a gap in the table, such as byte
// 0x81, gives '?'.
uint32_t fromCp1252(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xa0) {
        return kCp1252High[byte - 0x80] != 0 ? kCp1252High[byte - 0x80] : '?';
    }
    return byte;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

struct GroupState {
    bool bold = false;
    bool italic = false;
    bool skip = false;   // a destination whose text is not shown
    int unicodeSkip = 1; // characters after "\uN" that stand in for it
};

class RtfReader {
public:
    explicit RtfReader(const std::string& in) : in_(in) {}

    RichTextContent read() {
        groups_.push_back(GroupState{});
        while (pos_ < in_.size()) {
            const char c = in_[pos_++];
            if (c == '{') {
                groups_.push_back(groups_.back());
            } else if (c == '}') {
                // The bottom state is never popped, so an unmatched '}' is ignored and state()
                // always has a group.
                if (groups_.size() > 1)
                    groups_.pop_back();
            } else if (c == '\\') {
                control();
            } else if (c != '\r' && c != '\n') {
                put(static_cast<unsigned char>(c));
            }
        }
        // A high surrogate left at the end of the input shows as U+FFFD.
        flushSurrogate();
        return std::move(out_);
    }

private:
    GroupState& state() { return groups_.back(); }

    void putText(const std::string& text) {
        if (state().skip)
            return;
        flushSurrogate();
        // One letter per output byte: 'A' plain, 'B' bold, 'C' italic, 'D' both; a three-byte
        // character gets three letters.
        const char style =
            static_cast<char>('A' + (state().bold ? 1 : 0) + (state().italic ? 2 : 0));
        out_.text += text;
        out_.styles.append(text.size(), style);
    }
    // A NUL would end the text where the box shows it: it is left out.
    void put(unsigned char byte) {
        if (byte == 0)
            return;
        std::string utf8;
        // ASCII bytes go as they are; higher bytes are read as Windows-1252.
        appendUtf8(utf8, byte < 0x80 ? byte : fromCp1252(byte));
        putText(utf8);
    }
    // A code point that is no character (a surrogate, or beyond U+10FFFF) shows as U+FFFD.
    void putCode(uint32_t code) {
        if (code == 0)
            return;
        if (code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            code = kReplacement;
        std::string utf8;
        appendUtf8(utf8, code);
        putText(utf8);
    }
    // "\uN" gives a UTF-16 unit, N signed or not: a character beyond U+FFFF comes as a high
    // surrogate and the low one in the next "\uN". A value outside 16 bits is no unit.
    void putUnit(long parameter) {
        if (parameter < -32768 || parameter > 65535) {
            putCode(kReplacement);
            return;
        }
        const uint32_t unit = static_cast<uint32_t>(parameter < 0 ? parameter + 65536 : parameter);
        // A low surrogate with no waiting high one falls to putCode and shows as U+FFFD; inside a
        // hidden destination no pairing happens and putText drops the output.
        if (unit >= 0xdc00 && unit <= 0xdfff && highSurrogate_ != 0 && !state().skip) {
            const uint32_t code = 0x10000 + ((highSurrogate_ - 0xd800) << 10) + (unit - 0xdc00);
            highSurrogate_ = 0;
            putCode(code);
        } else if (unit >= 0xd800 && unit <= 0xdbff && !state().skip) {
            // A second high surrogate in a row turns the first into U+FFFD.
            flushSurrogate();
            highSurrogate_ = unit;
        } else {
            putCode(unit);
        }
    }
    // A high surrogate that no low one follows.
    void flushSurrogate() {
        if (highSurrogate_ == 0)
            return;
        // Cleared before putCode, so the putText call inside it does not flush again.
        highSurrogate_ = 0;
        putCode(kReplacement);
    }

    static constexpr uint32_t kReplacement = 0xfffd;

    void control() {
        if (pos_ >= in_.size())
            return;
        const char c = in_[pos_];
        // A backslash before a non-letter is a one-character control symbol.
        if (!isLetter(c)) {
            ++pos_;
            symbol(c);
            return;
        }
        const size_t start = pos_;
        while (pos_ < in_.size() && isLetter(in_[pos_]))
            ++pos_;
        const std::string word = in_.substr(start, pos_ - start);
        bool hasParameter = false;
        long parameter = 0;
        const size_t numberStart = pos_;
        if (pos_ < in_.size() && in_[pos_] == '-')
            ++pos_;
        while (pos_ < in_.size() && in_[pos_] >= '0' && in_[pos_] <= '9')
            ++pos_;
        if (pos_ > numberStart && !(pos_ == numberStart + 1 && in_[numberStart] == '-')) {
            hasParameter = true;
            parameter =
                std::strtol(in_.substr(numberStart, pos_ - numberStart).c_str(), nullptr, 10);
        } else {
            pos_ = numberStart;
        }
        if (pos_ < in_.size() && in_[pos_] == ' ')
            ++pos_; // the delimiter belongs to the control word
        controlWord(word, hasParameter, parameter);
    }

    void symbol(char c) {
        switch (c) {
        case '\\':
        case '{':
        case '}':
            put(static_cast<unsigned char>(c));
            break;
        case '\'': {
            // \'xx gives one Windows-1252 byte from two hex digits; \'e9 is byte 0xe9, shown as
            // U+00E9.
            const int high = pos_ < in_.size() ? hexDigit(in_[pos_]) : -1;
            const int low = pos_ + 1 < in_.size() ? hexDigit(in_[pos_ + 1]) : -1;
            if (high >= 0 && low >= 0) {
                pos_ += 2;
                put(static_cast<unsigned char>(high * 16 + low));
            } else if (high >= 0) {
                // Without even a first hex digit nothing is consumed, and the next character is
                // read as usual.
                ++pos_; // a character cut short shows nothing
            }
            break;
        }
        case '*':
            // \* hides the rest of its group, up to the group's '}'.
            state().skip = true;
            break;
        case '~':
            putCode(0xa0);
            break;
        case '_':
            put('-');
            break;
        case '\r':
        case '\n':
            put('\n');
            break;
        default:
            break; // optional hyphens, formula characters and the like
        }
    }

    void controlWord(const std::string& word, bool hasParameter, long parameter) {
        // Any of these words hides the rest of the current group; the hiding ends with that
        // group's '}'.
        static const char* const kDestinations[] = {
            "fonttbl",   "colortbl",  "stylesheet", "info",
            "pict",      "header",    "footer",     "headerl",
            "headerr",   "footerl",   "footerr",    "object",
            "fldinst",   "themedata", "listtable",  "listoverridetable",
            "generator", "xmlnstbl",  "rsidtbl",    "latentstyles"};
        for (const char* destination : kDestinations) {
            if (word == destination) {
                state().skip = true;
                return;
            }
        }
        // \b and \b1 turn bold on, \b0 turns it off; \i works the same way.
        const bool on = !hasParameter || parameter != 0;
        if (word == "par" || word == "line" || word == "sect" || word == "page") {
            put('\n');
        } else if (word == "tab") {
            put('\t');
        } else if (word == "b") {
            state().bold = on;
        } else if (word == "i") {
            state().italic = on;
        } else if (word == "plain") {
            state().bold = state().italic = false;
        } else if (word == "uc" && hasParameter && parameter >= 0) {
            state().unicodeSkip = static_cast<int>(parameter);
        } else if (word == "u" && hasParameter) {
            putUnit(parameter);
            skipFallback(state().unicodeSkip);
        } else if (word == "emdash") {
            putCode(0x2014);
        } else if (word == "endash") {
            putCode(0x2013);
        } else if (word == "bullet") {
            putCode(0x2022);
        } else if (word == "lquote") {
            putCode(0x2018);
        } else if (word == "rquote") {
            putCode(0x2019);
        } else if (word == "ldblquote") {
            putCode(0x201c);
        } else if (word == "rdblquote") {
            putCode(0x201d);
        }
        // Any other control word changes nothing that the box shows.
    }

    // Steps over the stand-in characters after "\uN": each a byte, a "\'xx" or a control.
    void skipFallback(int count) {
        // A brace stops the count early, so skipping never leaves the group.
        for (int i = 0; i < count && pos_ < in_.size(); ++i) {
            if (in_[pos_] == '{' || in_[pos_] == '}')
                return;
            if (in_[pos_] != '\\') {
                ++pos_;
                continue;
            }
            if (pos_ + 1 < in_.size() && in_[pos_ + 1] == '\'') {
                // A \'xx counts as one character and takes four bytes.
                pos_ += 4;
                continue;
            }
            return; // a control word ends the stand-in
        }
    }

    // Holds a reference, so the input must outlive the reader; richTextContent reads it in a
    // single expression.
    const std::string& in_;
    size_t pos_ = 0;
    std::vector<GroupState> groups_;
    RichTextContent out_;
    uint32_t highSurrogate_ = 0; // waiting for its low surrogate
};

} // namespace

RichTextContent richTextContent(const std::string& bytes) {
    // Only input beginning with exactly "{\rtf" is read as RTF.
    if (bytes.compare(0, 5, "{\\rtf") == 0)
        return RtfReader(bytes).read();
    RichTextContent plain;
    for (size_t i = 0; i < bytes.size(); ++i) {
        // CR LF and a lone CR both become '\n': "a\r\nb\rc" gives "a\nb\nc". plain.styles stays
        // empty here.
        if (bytes[i] == '\r') {
            plain.text += '\n';
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else {
            plain.text += bytes[i];
        }
    }
    return plain;
}

} // namespace wizard
