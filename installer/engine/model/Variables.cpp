/*
 * Keeps named text variables in a growing table of fixed 256-byte records and expands bracketed
 * references to them. set cuts name and value with fillField, collapses separator runs in the
 * value, then overwrites the record that find locates or appends a new one. get copies a value out
 * through the same lookup. expand walks the source once, copying plain bytes and replacing each
 * reference through get; the two public entry points differ only in whether an unknown name fails
 * or is copied as text.
 */
#include "installer/engine/model/Variables.h"

#include <cstring>
#include <string>

namespace {

// At most `limit` characters of text into a zeroed field of limit + 1 bytes.
void fillField(char* field, const char* text, int limit) {
    // The field must hold limit + 1 bytes. Clearing all of them first means the copy below needs
    // no terminator of its own: with limit 255 and a 300-character text, 255 bytes are copied and
    // byte 255 stays 0.
    std::memset(field, 0, static_cast<size_t>(limit) + 1);
    if (text == nullptr)
        return;
    size_t n = std::strlen(text);
    if (n > static_cast<size_t>(limit))
        n = static_cast<size_t>(limit);
    std::memcpy(field, text, n);
}

bool isSeparator(char c) {
    return c == '/' || c == '\\';
}

} // namespace

int VariableTable::find(const char* name) const {
    const char* wanted = name ? name : "";
    for (int i = count() - 1; i >= 0; --i) {
        if (std::strcmp(records_[static_cast<size_t>(i)].name, wanted) == 0)
            return i;
    }
    return -1;
}

int VariableTable::get(const char* name, char* buffer, int size) const {
    const int index = find(name);
    if (index < 0)
        return -1;
    if (buffer != nullptr && size > 0) {
        std::memset(buffer, 0, static_cast<size_t>(size));
        const char* value = records_[static_cast<size_t>(index)].value;
        size_t n = std::strlen(value);
        // size - 1 leaves room for the NUL the memset already wrote, so a size of 1 yields an
        // empty text.
        if (n > static_cast<size_t>(size - 1))
            n = static_cast<size_t>(size - 1);
        std::memcpy(buffer, value, n);
    }
    return index;
}

int VariableTable::set(const char* name, const char* value) {
    VariableRecord record;
    fillField(record.name, name, kTextLimit);
    fillField(record.value, value, kTextLimit);
    // Only the value is collapsed; a name keeps its separators as given.
    collapsePathSeparators(record.value);
    // Looked up by the name as stored, so a name that was cut overwrites its record instead of
    // adding a second one of the same name.
    const int index = find(record.name);
    if (index >= 0)
        records_[static_cast<size_t>(index)] = record;
    else
        records_.push_back(record);
    return 0;
}

void collapsePathSeparators(char* text) {
    if (text == nullptr)
        return;
    char* out = text;
    for (const char* in = text; *in != '\0'; ++in) {
        // Looking one character ahead drops every separator but the last of a run: "a/\b" becomes
        // "a\b".
        if (isSeparator(in[0]) && isSeparator(in[1]))
            continue;
        *out++ = *in;
    }
    *out = '\0';
}

namespace {

int expand(const VariableTable& variables, const char* source, char* output, int size,
           bool* truncated, bool keepUnknown) {
    if (truncated != nullptr)
        *truncated = false;
    if (output == nullptr || size <= 0)
        return 0;
    const char* in = source ? source : "";
    // With INSTALLDIR set to "C:\App", source "[INSTALLDIR]\bin" and size 10, limit is 9. The
    // value fills 6 bytes and "\bi" the next 3. The 'n' still left in the source then sets
    // *truncated at the end.
    const size_t limit = static_cast<size_t>(size - 1);
    size_t pos = 0;
    while (*in != '\0' && pos < limit) {
        if (*in != '[') {
            output[pos++] = *in++;
            continue;
        }
        const char* nameStart = in + 1;
        const char* nameEnd = std::strchr(nameStart, ']');
        // An unclosed reference takes the rest of the source as its name; when that name exists,
        // copying ends at the source's NUL.
        if (nameEnd == nullptr)
            nameEnd = nameStart + std::strlen(nameStart);
        const std::string name(nameStart, static_cast<size_t>(nameEnd - nameStart));
        char value[256];
        // A reference name longer than 255 characters matches nothing, since every stored name was
        // cut to that length.
        const bool known = variables.get(name.c_str(), value, sizeof value) >= 0;
        // For file names an unknown reference fails the whole expansion. For content the bracket
        // and everything after it are copied as plain characters, so "[Camera]" comes out
        // unchanged.
        if (!known && !keepUnknown) {
            output[pos] = '\0';
            return -1;
        }
        if (!known) {
            // The '[' is ordinary text; copying goes on after it.
            output[pos++] = *in++;
            continue;
        }
        size_t n = std::strlen(value);
        // A value that does not fit is cut to the room left, and the reference still counts as
        // consumed.
        if (n > limit - pos) {
            n = limit - pos;
            if (truncated != nullptr)
                *truncated = true;
        }
        std::memcpy(output + pos, value, n);
        pos += n;
        in = *nameEnd == ']' ? nameEnd + 1 : nameEnd;
    }
    output[pos] = '\0';
    if (truncated != nullptr && *in != '\0')
        *truncated = true;
    return 0;
}

} // namespace

int expandVariables(const VariableTable& variables, const char* source, char* output, int size,
                    bool* truncated) {
    return expand(variables, source, output, size, truncated, false);
}

int expandVariablesInContent(const VariableTable& variables, const char* source, char* output,
                             int size, bool* truncated) {
    return expand(variables, source, output, size, truncated, true);
}
