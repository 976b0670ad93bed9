/*
 * Helpers for parsing action-log lines: trimming line ends, stepping over tab-separated fields,
 * matching keywords, and reading lines of any length from a BufferedFile in 1024-byte pieces.
 */
#include "installer/engine/ActionLog.h"

#include <cstring>

namespace actionlog {

namespace {

bool isTrailingSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

} // namespace

void trimTrailingSpace(char* text) {
    if (text == nullptr)
        return;
    size_t length = std::strlen(text);
    while (length > 0 && isTrailingSpace(text[length - 1]))
        text[--length] = '\0';
}

void trimTrailingSpace(std::string& text) {
    size_t length = text.size();
    while (length > 0 && isTrailingSpace(text[length - 1]))
        --length;
    text.resize(length);
}

const char* skipField(const char* text) {
    // The text must not be null; "FILE\t\tCREATE" comes back pointing at "CREATE".
    while (*text != '\0' && *text != '\t')
        ++text;
    while (*text == '\t')
        ++text;
    return text;
}

bool startsWith(const char* line, const char* keyword) {
    return std::strncmp(line, keyword, std::strlen(keyword)) == 0;
}

bool readWholeLine(BufferedFile& log, std::string& line, bool* unusable) {
    line.clear();
    if (unusable)
        *unusable = false;
    char piece[1024];
    bool any = false;
    bool cut = false;
    bool ended = false;
    // Pieces keep coming until one ends in a line feed, so a long line is consumed whole even
    // after it is dropped.
    while (log.readLine(piece, sizeof piece) != nullptr) {
        any = true;
        const size_t length = std::strlen(piece);
        if (!cut) {
            line.append(piece, length);
            // A line over 4098 characters is dropped at once and later pieces are not appended, so
            // the string never grows much past that.
            if (line.size() > kMaxLineLength + 2) { // CR LF do not count
                cut = true;
                line.clear();
            }
        }
        if (length > 0 && piece[length - 1] == '\n') {
            ended = true;
            break;
        }
    }
    if (any && (cut || !ended)) {
        line.clear();
        if (unusable)
            *unusable = true;
    }
    return any;
}

} // namespace actionlog
