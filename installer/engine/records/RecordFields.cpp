/*
 * Turns a record's fields into one line of text and back. The plain form is used when every field
 * survives the reader's splitting and trimming; otherwise the escaped form is used. joinFields
 * checks each field with isPlainField, then either joins the fields with tabs or escapes each one
 * and appends the marker field. splitFields looks at the last field to tell which form it was
 * given and splits accordingly.
 */
#include "installer/engine/records/RecordFields.h"

namespace actionlog {

namespace {

bool isControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

bool mustEscape(unsigned char c) {
    return isControl(c) || c == '%';
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

bool isPlainField(const std::string& field, bool last) {
    // An empty field would vanish inside a run of tabs, so it forces the escaped form.
    if (field.empty())
        return false;
    for (const char c : field) {
        if (isControl(static_cast<unsigned char>(c)))
            return false;
    }
    // The reader cuts white space from the end of the line, and takes a last field of the
    // marker's text for the marker.
    return !last || (field.back() != ' ' && field != kEscapedMarker);
}

std::string escapeField(const std::string& field) {
    // A lone '%' is not a well-formed escape, so it can stand for the empty field without clashing
    // with any escaped text.
    if (field.empty())
        return "%";
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(field.size());
    for (const char c : field) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (mustEscape(u)) {
            out += '%';
            out += kHex[u >> 4];
            out += kHex[u & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

bool unescapeField(const std::string& text, std::string& field) {
    field.clear();
    if (text == "%")
        return true;
    if (text.empty())
        return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c != '%') {
            if (isControl(c))
                return false;
            field += text[i];
            continue;
        }
        // A '%' needs two more characters: with "ab%4", i is 2 and 2 + 2 >= 4, so the text is
        // refused.
        if (i + 2 >= text.size())
            return false;
        const int h = hexDigit(text[i + 1]);
        const int l = hexDigit(text[i + 2]);
        // For example, "%09" gives h = 0 and l = 9, so value is 9, a tab. "%41" gives 'A', which
        // the check below refuses because the writer never escapes it. Lower-case digits give -1.
        const int value = h < 0 || l < 0 ? -1 : h << 4 | l;
        // Only what the writer escapes: anything else would give one field two spellings.
        if (value < 0 || value == 0 || !mustEscape(static_cast<unsigned char>(value)))
            return false;
        field += static_cast<char>(value);
        i += 2;
    }
    return true;
}

std::string joinFields(const std::vector<std::string>& fields) {
    bool plain = true;
    for (size_t i = 0; i < fields.size() && plain; ++i)
        plain = isPlainField(fields[i], i + 1 == fields.size());
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += '\t';
        out += plain ? fields[i] : escapeField(fields[i]);
    }
    if (!plain)
        out += std::string(out.empty() ? "" : "\t") + kEscapedMarker;
    return out;
}

bool isEscapedRecord(const std::string& text) {
    // With no tab, the whole text is the last field, so "ESCAPED" on its own counts as escaped.
    const size_t tab = text.rfind('\t');
    return text.compare(tab == std::string::npos ? 0 : tab + 1, std::string::npos,
                        kEscapedMarker) == 0;
}

bool splitFields(const std::string& text, std::vector<std::string>& fields) {
    fields.clear();
    // In the plain form, a run of tabs is one separator, so "a\t\tb" gives the two fields "a" and
    // "b".
    if (!isEscapedRecord(text)) {
        size_t pos = 0;
        while (pos < text.size()) {
            size_t tab = text.find('\t', pos);
            if (tab == std::string::npos)
                tab = text.size();
            fields.push_back(text.substr(pos, tab - pos));
            pos = tab;
            while (pos < text.size() && text[pos] == '\t')
                ++pos;
        }
        return true;
    }
    // end is the tab before the marker, and fields are read only up to it, so the marker is never
    // returned. Each tab separates exactly one field: in "a%25\tESCAPED", end is 4 and the one
    // field is "a%". Two tabs in a row give an empty text, which unescapeField refuses.
    const size_t end = text.rfind('\t');
    size_t pos = 0;
    while (end != std::string::npos && pos <= end) {
        size_t tab = text.find('\t', pos);
        std::string field;
        if (!unescapeField(text.substr(pos, tab - pos), field)) {
            fields.clear();
            return false;
        }
        fields.push_back(std::move(field));
        pos = tab + 1;
    }
    return true;
}

} // namespace actionlog
