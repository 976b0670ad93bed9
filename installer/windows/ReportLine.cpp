/*
 * Helpers for the Windows installer's operations: pump and report turn a change's outcome into one
 * list line on the handler, storeRecord copies a record text into the caller's fixed buffer, and
 * nextField reads a tab-separated record back field by field.
 */
#include "installer/windows/ReportLine.h"

#include <cstring>

namespace winreport {

void pump(UiHandler* handler) {
    if (handler != nullptr)
        handler->fileProgress(nullptr, nullptr, 0, 0);
}

void report(UiHandler* handler, bool ok, const char* phrase, const char* failurePhrase,
            const std::string& object) {
    if (handler == nullptr)
        return;
    pump(handler);
    const std::string line =
        (ok ? std::string(phrase) : std::string("FAILED to ") + failurePhrase) + " " + object;
    handler->addListLine(nullptr, nullptr, line.c_str(), 0, 0);
}

bool storeRecord(char* record, int size, const std::string& text) {
    // The text and its NUL need size bytes: size 5 takes at most 4 characters, so "NONE" fits and
    // "NONE!" gives false.
    if (record == nullptr || size <= 0 || text.size() > static_cast<size_t>(size - 1))
        return false;
    std::memcpy(record, text.c_str(), text.size() + 1);
    return true;
}

std::string nextField(const std::string& text, size_t& pos, bool rest) {
    if (pos >= text.size())
        return {};
    std::string field;
    if (rest) {
        field = text.substr(pos);
        pos = text.size();
        return field;
    }
    size_t tab = text.find('\t', pos);
    if (tab == std::string::npos) {
        field = text.substr(pos);
        pos = text.size();
        return field;
    }
    field = text.substr(pos, tab - pos);
    // A run of tabs is one separator: "a\t\tb" gives "a" with pos moved to 3, then "b".
    pos = tab;
    while (pos < text.size() && text[pos] == '\t')
        ++pos;
    return field;
}

} // namespace winreport
