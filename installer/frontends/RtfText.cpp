#include "installer/frontends/RtfText.h"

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

uint32_t fromCp1252(unsigned char byte) {
    if (byte >= 0x80 && byte < 0xa0) {
        return kCp1252High[byte - 0x80] != 0 ? kCp1252High[byte - 0x80] : '?';
    }
    return byte;
}

// The length of the well-formed UTF-8 sequence at `at` (no overlong form, no surrogate, nothing
// past U+10FFFF), or 0 when the byte there does not start one.
size_t utf8SequenceAt(const std::string& bytes, size_t at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xbf; // range of the second byte
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    if (at + length > bytes.size() || byte(at + 1) < low || byte(at + 1) > high)
        return 0;
    for (size_t i = 2; i < length; ++i) {
        if ((byte(at + i) & 0xc0) != 0x80)
            return 0;
    }
    return length;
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
                if (groups_.size() > 1)
                    groups_.pop_back();
            } else if (c == '\\') {
                control();
            } else if (c != '\r' && c != '\n') {
                put(static_cast<unsigned char>(c));
            }
        }
        flushSurrogate();
        return std::move(out_);
    }

private:
    GroupState& state() { return groups_.back(); }

    void putText(const std::string& text) {
        if (state().skip)
            return;
        flushSurrogate();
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
        if (unit >= 0xdc00 && unit <= 0xdfff && highSurrogate_ != 0 && !state().skip) {
            const uint32_t code = 0x10000 + ((highSurrogate_ - 0xd800) << 10) + (unit - 0xdc00);
            highSurrogate_ = 0;
            putCode(code);
        } else if (unit >= 0xd800 && unit <= 0xdbff && !state().skip) {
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
        highSurrogate_ = 0;
        putCode(kReplacement);
    }

    static constexpr uint32_t kReplacement = 0xfffd;

    void control() {
        if (pos_ >= in_.size())
            return;
        const char c = in_[pos_];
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
            const int high = pos_ < in_.size() ? hexDigit(in_[pos_]) : -1;
            const int low = pos_ + 1 < in_.size() ? hexDigit(in_[pos_ + 1]) : -1;
            if (high >= 0 && low >= 0) {
                pos_ += 2;
                put(static_cast<unsigned char>(high * 16 + low));
            } else if (high >= 0) {
                ++pos_; // a character cut short shows nothing
            }
            break;
        }
        case '*':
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
        for (int i = 0; i < count && pos_ < in_.size(); ++i) {
            if (in_[pos_] == '{' || in_[pos_] == '}')
                return;
            if (in_[pos_] != '\\') {
                ++pos_;
                continue;
            }
            if (pos_ + 1 < in_.size() && in_[pos_ + 1] == '\'') {
                pos_ += 4;
                continue;
            }
            return; // a control word ends the stand-in
        }
    }

    const std::string& in_;
    size_t pos_ = 0;
    std::vector<GroupState> groups_;
    RichTextContent out_;
    uint32_t highSurrogate_ = 0; // waiting for its low surrogate
};

// A text saved as UTF-16 (it starts with its byte-order mark) as UTF-8; a lone surrogate
// becomes U+FFFD.
std::string fromUtf16(const std::string& bytes) {
    const bool little = bytes[0] == '\xff';
    const auto unit = [&](size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<uint32_t>(little ? a | b << 8 : a << 8 | b);
    };
    std::string out;
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
        uint32_t code = unit(i);
        if (code >= 0xd800 && code < 0xdc00 && i + 3 < bytes.size() && unit(i + 2) >= 0xdc00 &&
            unit(i + 2) < 0xe000) {
            code = 0x10000 + ((code - 0xd800) << 10) + (unit(i + 2) - 0xdc00);
            i += 2;
        } else if (code >= 0xd800 && code < 0xe000) {
            code = 0xfffd;
        }
        if (code == 0)
            break;
        appendUtf8(out, code);
    }
    return out;
}

RichTextContent plainText(const std::string& bytes) {
    // A plain text may come from either side: UTF-8 is kept, any other byte is read as
    // Windows-1252, as the RTF text's own characters are.
    RichTextContent plain;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto byte = static_cast<unsigned char>(bytes[i]);
        if (byte == '\r') {
            plain.text += '\n';
            if (i + 1 < bytes.size() && bytes[i + 1] == '\n')
                ++i;
        } else if (byte < 0x80) {
            plain.text += bytes[i];
        } else if (const size_t length = utf8SequenceAt(bytes, i)) {
            plain.text.append(bytes, i, length);
            i += length - 1;
        } else {
            appendUtf8(plain.text, fromCp1252(byte));
        }
    }
    return plain;
}

} // namespace

RichTextContent richTextContent(const std::string& entry) {
    if (entry.compare(0, 2, "\xff\xfe") == 0 || entry.compare(0, 2, "\xfe\xff") == 0)
        return plainText(fromUtf16(entry));
    // Any other text ends at its first NUL, as the text box's own text does.
    std::string bytes = entry.substr(0, entry.find('\0'));
    if (bytes.compare(0, 5, "{\\rtf") == 0)
        return RtfReader(bytes).read();
    // The byte-order mark some editors put before UTF-8 is not part of the text.
    if (bytes.compare(0, 3, "\xef\xbb\xbf") == 0)
        bytes.erase(0, 3);
    return plainText(bytes);
}

} // namespace wizard
