/*
 * Splits Windows-style command lines and shell commands into words, quotes text so that those
 * splitters read it back as one word, and measures well-formed UTF-8 characters. splitCommandLine
 * reads the program with a simple rule of its own, then reads each argument with a state machine
 * over backslash runs and double quotes. quoteCommandLineArgument writes text that this state
 * machine reads back whole, and quoteShellWord does the same for splitShellCommand. The functions
 * keep no state; isBlank is the only helper they share.
 */
#include "platform/os/CommandLine.h"

namespace os {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

} // namespace

std::vector<std::string> splitCommandLine(const char* commandLine) {
    std::vector<std::string> tokens;
    if (commandLine == nullptr)
        return tokens;
    const char* p = commandLine;
    // Leading spaces and tabs are skipped, so blank-only text gives an empty vector, with no
    // program token in it.
    while (isBlank(*p))
        ++p;
    if (*p == '\0')
        return tokens;

    // The program: no escapes, a quoted name ends at the next quote.
    std::string program;
    // Backslashes in a quoted program are kept as they are. An unclosed quote takes the rest of
    // the text.
    if (*p == '"') {
        ++p;
        while (*p != '\0' && *p != '"')
            program += *p++;
        // Parsing goes on right after the closing quote, without needing a blank, so the next
        // argument may begin at that byte.
        if (*p == '"')
            ++p;
    } else {
        while (*p != '\0' && !isBlank(*p))
            program += *p++;
    }
    // The program is pushed even when it is empty: `"" a` gives "" and "a".
    tokens.push_back(program);

    for (;;) {
        while (isBlank(*p))
            ++p;
        if (*p == '\0')
            break;
        std::string token;
        bool quoted = false;
        // While quoted is set, blanks join the token. Outside quotes, a blank ends it.
        while (*p != '\0' && (quoted || !isBlank(*p))) {
            if (*p == '\\') {
                // A whole run of backslashes is counted first, because its meaning depends on the
                // byte after it. `\\\"` (3) gives one backslash and a literal quote; `\\"` (2)
                // gives one backslash, and the quote is then read as a toggle.
                size_t count = 0;
                while (*p == '\\') {
                    ++count;
                    ++p;
                }
                if (*p == '"') {
                    token.append(count / 2, '\\');
                    if (count % 2 == 1) {
                        token += '"';
                        ++p;
                    }
                } else {
                    // A run that is not before a quote is copied as it is: a\\b stays a\\b.
                    token.append(count, '\\');
                }
            } else if (*p == '"') {
                ++p;
                // Inside quotes, "" gives one literal quote and the text stays quoted: "a""b"
                // gives a"b.
                if (quoted && *p == '"') {
                    token += '"';
                    ++p;
                } else {
                    quoted = !quoted;
                }
            } else {
                token += *p++;
            }
        }
        // Empty tokens are kept, so "" alone gives an empty argument.
        tokens.push_back(token);
    }
    return tokens;
}

std::string quoteCommandLineArgument(const std::string& argument) {
    std::string out = "\"";
    // Backslashes are held back until the next byte is known, because only a following quote
    // changes how many are written.
    size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes before a quote are doubled, and the quote gets one of its own.
        out.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, '\\');
    return out + "\"";
}

std::string quoteShellWord(const std::string& word) {
    std::string out = "\"";
    for (char c : word) {
        // These four bytes are the ones splitShellCommand removes a backslash before inside double
        // quotes. Any other byte, a single quote included, goes in unchanged.
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

std::vector<std::string> splitShellCommand(const char* command) {
    std::vector<std::string> words;
    if (command == nullptr)
        return words;
    const char* p = command;
    for (;;) {
        // Newlines separate words here as well as blanks.
        while (isBlank(*p) || *p == '\n')
            ++p;
        if (*p == '\0')
            return words;
        std::string word;
        while (*p != '\0' && !isBlank(*p) && *p != '\n') {
            if (*p == '\'') {
                // Inside single quotes every byte is literal up to the next single quote. An
                // unclosed one runs to the end of the text.
                for (++p; *p != '\0' && *p != '\''; ++p)
                    word += *p;
                if (*p == '\'')
                    ++p;
            } else if (*p == '"') {
                for (++p; *p != '\0' && *p != '"'; ++p) {
                    // The backslash is dropped only before one of the four escapable bytes: "a\b"
                    // gives a\b.
                    if (*p == '\\' && (p[1] == '"' || p[1] == '`' || p[1] == '$' || p[1] == '\\'))
                        ++p;
                    word += *p;
                }
                if (*p == '"')
                    ++p;
            } else if (*p == '\\' && p[1] != '\0') {
                word += p[1];
                p += 2;
            } else {
                word += *p++;
            }
        }
        words.push_back(word);
    }
}

// Lead bytes outside the three ranges give 0: ASCII, continuation bytes, 0xC0, 0xC1 and 0xF5 or
// above. The second-byte limits follow the well-formed UTF-8 table: 0xE0 rejects overlong forms,
// 0xED rejects surrogates, and 0xF4 stops at U+10FFFF.
size_t utf8CharacterAt(const std::string& text, size_t pos) {
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    if (pos >= text.size())
        return 0;
    const unsigned char lead = byte(pos);
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF; // the allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    }
    // The length check comes before any following byte is read, and pos < size keeps the
    // subtraction from wrapping. A lone 0xC3 as the last byte leaves 1 < 2 and gives 0.
    if (length == 0 || text.size() - pos < length || byte(pos + 1) < low || byte(pos + 1) > high)
        return 0;
    for (size_t k = 2; k < length; ++k) {
        // Bytes three and four must be plain continuation bytes, 0x80 to 0xBF.
        if (byte(pos + k) < 0x80 || byte(pos + k) > 0xBF)
            return 0;
    }
    return length;
}

} // namespace os
