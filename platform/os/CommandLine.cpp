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
    while (isBlank(*p))
        ++p;
    if (*p == '\0')
        return tokens;

    // The program: no escapes, a quoted name ends at the next quote.
    std::string program;
    if (*p == '"') {
        ++p;
        while (*p != '\0' && *p != '"')
            program += *p++;
        if (*p == '"')
            ++p;
    } else {
        while (*p != '\0' && !isBlank(*p))
            program += *p++;
    }
    tokens.push_back(program);

    for (;;) {
        while (isBlank(*p))
            ++p;
        if (*p == '\0')
            break;
        std::string token;
        bool quoted = false;
        while (*p != '\0' && (quoted || !isBlank(*p))) {
            if (*p == '\\') {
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
                    token.append(count, '\\');
                }
            } else if (*p == '"') {
                ++p;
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
        tokens.push_back(token);
    }
    return tokens;
}

std::string quoteCommandLineArgument(const std::string& argument) {
    std::string out = "\"";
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

} // namespace os
