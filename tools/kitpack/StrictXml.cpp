/*
 * Reads an installation description into a flat StrictDocument, refusing on the first construct
 * that is not well-formed or that the installer's reader would read differently. Reader walks the
 * text once, byte by byte. It sends each '<' to markup, which handles start and end tags, and each
 * other byte to character. It keeps the position, the line and column, and a stack of open element
 * indices. Each start tag appends its element in document order and links it to its parent by
 * index. Text builds up per element and is trimmed when the element closes. readStrictXml empties
 * the document first, so after a refusal it holds only the elements read so far.
 */
#include "tools/kitpack/StrictXml.h"

#include <cctype>
#include <cstring>

namespace {

// Only these four count as blanks; any other control byte is text and can trigger the
// text-placement checks.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Bytes from 0x80 up pass, so UTF-8 names are accepted without decoding; digits, '-' and '.' may
// follow but not start a name.
bool isNameStart(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' ||
           static_cast<unsigned char>(c) >= 0x80;
}

bool isNameChar(char c) {
    return isNameStart(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// ASCII only: 'A' (65) + 32 gives 'a' (97); bytes outside A to Z are returned unchanged.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool sameNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Text made only of blanks comes back empty, which is how the checks tell blank text from real
// text.
std::string trimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && isBlank(s[a]))
        ++a;
    while (b > a && isBlank(s[b - 1]))
        --b;
    return s.substr(a, b - a);
}

// Each call that returns true has consumed input, which is what ends the loop in read; every
// refusal goes through failAt, which writes "LINE:COLUMN: reason" once.
class Reader {
public:
    Reader(const std::string& text, StrictDocument& document, std::string* error)
        : text_(text), doc_(document), error_(error) {}

    bool read() {
        // A UTF-8 byte-order mark is passed over (the installer's reader drops it as text).
        if (text_.compare(0, 3, "\xEF\xBB\xBF") == 0)
            pos_ = 3;
        // character advances one byte and markup either consumes a construct or fails, so every
        // pass makes progress.
        while (pos_ < text_.size()) {
            if (text_[pos_] == '<') {
                if (!markup())
                    return false;
                continue;
            }
            if (!character())
                return false;
        }
        // Only the innermost open element is reported, at the place of its start tag.
        if (!open_.empty()) {
            const StrictElement& e = doc_.elements[static_cast<size_t>(open_.back())];
            return failAt(e.line, e.column,
                          "element <" + e.name +
                              "> is never closed (the file ends first: is it cut short?)");
        }
        // Reached by an empty text or one of blanks only (after any byte-order mark).
        if (doc_.elements.empty())
            return fail("the description has no root element");
        return true;
    }

private:
    bool fail(const std::string& why) { return failAt(line_, column(), why); }
    bool failAt(int line, int column, const std::string& why) {
        *error_ = std::to_string(line) + ":" + std::to_string(column) + ": " + why;
        return false;
    }
    // Columns count bytes from 1: pos_ 12 on a line starting at 10 gives column 3, and a
    // multi-byte UTF-8 character adds several.
    int column() const { return static_cast<int>(pos_ - lineStart_) + 1; }
    // Every step that can cross a '\n' must go through here to keep line_ and lineStart_ right.
    void advance(size_t n) {
        for (size_t i = 0; i < n && pos_ < text_.size(); ++i) {
            if (text_[pos_++] == '\n') {
                ++line_;
                lineStart_ = pos_;
            }
        }
    }
    // Whether an entity or character reference ("&name;", "&#10;", "&#x0A;") starts here. The
    // installer's reader keeps every '&' as written, so any other '&' means itself, as the
    // author meant it ("R&D", a query "?a=1&b=2"); a reference would be shown undecoded.
    bool referenceAt(size_t at) const {
        // Traced: "&#10;" and "&amp;" are references, while "&#;", "&#x;" and "R&D" are not.
        // "&#X0A;" is not one either, since only a lowercase 'x' starts the hex form.
        size_t i = at + 1;
        if (i < text_.size() && text_[i] == '#') {
            ++i;
            const bool hex = i < text_.size() && text_[i] == 'x';
            if (hex)
                ++i;
            const size_t digits = i;
            while (i < text_.size() && (hex ? std::isxdigit(static_cast<unsigned char>(text_[i]))
                                            : (text_[i] >= '0' && text_[i] <= '9')))
                ++i;
            return i > digits && i < text_.size() && text_[i] == ';';
        }
        if (i >= text_.size() || !isNameStart(text_[i]))
            return false;
        while (i < text_.size() && isNameChar(text_[i]))
            ++i;
        return i < text_.size() && text_[i] == ';';
    }
    bool startsWith(const char* s) const { return text_.compare(pos_, std::strlen(s), s) == 0; }

    // Blanks inside an element are kept here, even between children, and are trimmed away in
    // endTag; outside the root, blanks are passed over.
    bool character() {
        const char c = text_[pos_];
        if (c == '\0')
            return fail("a NUL byte: the installer's reader ends the description there");
        if (c == '&' && referenceAt(pos_)) {
            return fail("an entity or character reference (\"&...;\"): the installer's reader "
                        "does not decode them; write the character itself");
        }
        if (c == '>' && startsWith("]]>"))
            return fail("\"]]>\" is not allowed in text");
        if (open_.empty()) {
            if (!isBlank(c)) {
                return fail(doc_.elements.empty() ? "text before the root element"
                                                  : "text after the root element");
            }
        } else {
            StrictElement& current = doc_.elements[static_cast<size_t>(open_.back())];
            // Non-blank text after a child is refused here; text before the first child is caught
            // in startTag instead.
            if (!isBlank(c) && !current.children.empty())
                return mixed(line_, column(), current);
            current.text += c;
        }
        advance(1);
        return true;
    }

    // Text beside a child element: the installer's reader gives an element that holds
    // elements no text, so the text would be lost.
    bool mixed(int line, int col, const StrictElement& element) {
        return failAt(line, col,
                      "text and elements together inside <" + element.name +
                          ">: the installer's reader drops the text of an element that holds "
                          "elements");
    }

    // The longer prefixes are tested before "<!" so a comment or CDATA section gets its own
    // message.
    bool markup() {
        if (startsWith("<?")) {
            return fail("an XML declaration or processing instruction (\"<?\"): the installer's "
                        "reader does not handle it; remove it");
        }
        if (startsWith("<!--"))
            return fail("a comment: the installer's reader does not handle comments; remove it");
        if (startsWith("<![CDATA["))
            return fail("a CDATA section: the installer's reader does not handle it");
        if (startsWith("<!"))
            return fail("a DOCTYPE or other declaration: the installer's reader does not handle "
                        "it; remove it");
        if (startsWith("</"))
            return endTag();
        return startTag();
    }

    // Moves pos_ directly instead of calling advance; name characters never include '\n', so the
    // line tracking stays right.
    bool name(std::string& out) {
        if (pos_ >= text_.size() || !isNameStart(text_[pos_]))
            return false;
        const size_t start = pos_;
        while (pos_ < text_.size() && isNameChar(text_[pos_]))
            ++pos_;
        out = text_.substr(start, pos_ - start);
        return true;
    }
    void blanks() {
        while (pos_ < text_.size() && isBlank(text_[pos_]))
            advance(1);
    }

    // The position is taken before the '<' is consumed, so later errors about this tag point at
    // its start.
    bool startTag() {
        const int line = line_, col = column();
        // No open element but some already read means the root has closed, so this would be a
        // second root.
        if (open_.empty() && !doc_.elements.empty())
            return fail("a second root element: a description has one outermost element");
        advance(1);
        StrictElement element;
        element.line = line;
        element.column = col;
        if (!name(element.name))
            return fail("'<' must start a tag name (write other '<' characters as they cannot "
                        "be written here: the installer's reader does not decode \"&lt;\")");
        // Remembering pos_ before the blanks lets the loop refuse an attribute that follows the
        // name or the previous value directly, as in <a b="1"c="2">.
        for (;;) {
            const size_t before = pos_;
            blanks();
            if (pos_ >= text_.size())
                return failAt(line, col, "tag <" + element.name + " is cut short");
            if (text_[pos_] == '>') {
                advance(1);
                break;
            }
            if (text_[pos_] == '/') {
                return fail("a self-closing tag: the installer's reader does not handle it; "
                            "write <" +
                            element.name + " ...></" + element.name + ">");
            }
            if (pos_ == before)
                return fail("attributes must be separated by blanks");
            if (!attribute(element))
                return false;
        }
        // The index the element will get from the push_back below, recorded in the parent's
        // children and pushed onto the open stack.
        const int index = static_cast<int>(doc_.elements.size());
        element.parent = open_.empty() ? -1 : open_.back();
        if (element.parent >= 0) {
            const StrictElement& parent = doc_.elements[static_cast<size_t>(element.parent)];
            // The parent's text so far is checked for non-blank content; the refusal is placed at
            // the new child's tag.
            if (!trimmed(parent.text).empty())
                return mixed(line, col, parent);
        }
        if (element.parent >= 0)
            doc_.elements[static_cast<size_t>(element.parent)].children.push_back(index);
        doc_.elements.push_back(std::move(element));
        open_.push_back(index);
        return true;
    }

    // The value is kept exactly as written, newlines included; blanks are allowed on both sides of
    // '='.
    bool attribute(StrictElement& element) {
        StrictAttribute a;
        const int line = line_, col = column();
        if (!name(a.name))
            return fail("an attribute name was expected");
        blanks();
        if (pos_ >= text_.size() || text_[pos_] != '=')
            return fail("attribute " + a.name + " has no '=' and value");
        advance(1);
        blanks();
        if (pos_ < text_.size() && text_[pos_] == '\'')
            return fail("attribute " + a.name +
                        " is in single quotes: the installer's reader reads only double quotes");
        if (pos_ >= text_.size() || text_[pos_] != '"')
            return fail("the value of attribute " + a.name + " must be in double quotes");
        advance(1);
        for (;;) {
            if (pos_ >= text_.size())
                return failAt(line, col, "the value of attribute " + a.name + " is never closed");
            const char c = text_[pos_];
            if (c == '"')
                break;
            if (c == '\0')
                return fail("a NUL byte in the value of attribute " + a.name +
                            ": the installer's reader ends the description there");
            if (c == '<')
                return fail("'<' in the value of attribute " + a.name);
            if (c == '>')
                return fail("'>' in the value of attribute " + a.name +
                            ": the installer's reader would end the tag there");
            if (c == '&' && referenceAt(pos_))
                return fail("an entity or character reference in attribute " + a.name +
                            ": the installer's reader does not decode them");
            a.value += c;
            advance(1);
        }
        advance(1);
        // Duplicates are found without regard to case, so lookup through StrictElement::attribute
        // never has two names to choose from.
        for (const StrictAttribute& other : element.attributes) {
            if (sameNoCase(other.name, a.name))
                return failAt(line, col,
                              "attribute " + a.name +
                                  " is given twice (names are compared "
                                  "without regard to case)");
        }
        element.attributes.push_back(std::move(a));
        return true;
    }

    // Blanks are allowed before the closing '>' but not before the name: "</a >" is accepted, "</
    // a>" is refused.
    bool endTag() {
        const int line = line_, col = column();
        advance(2);
        std::string closing;
        if (!name(closing))
            return fail("a closing tag needs the element's name");
        blanks();
        if (pos_ >= text_.size() || text_[pos_] != '>')
            return fail("closing tag </" + closing + " is not ended by '>'");
        advance(1);
        if (open_.empty())
            return failAt(line, col, "closing tag </" + closing + "> without an open element");
        StrictElement& current = doc_.elements[static_cast<size_t>(open_.back())];
        if (closing != current.name) {
            return failAt(line, col,
                          "closing tag </" + closing + "> does not match <" + current.name +
                              "> opened at " + std::to_string(current.line) + ":" +
                              std::to_string(current.column));
        }
        // Trimming happens here, once the element can take no more text, so blanks between
        // children or around the text are dropped.
        current.text = trimmed(current.text);
        open_.pop_back();
        return true;
    }

    const std::string& text_;
    StrictDocument& doc_;
    std::string* error_;
    size_t pos_ = 0;
    int line_ = 1;
    size_t lineStart_ = 0;
    // Indices rather than references, because the elements vector grows and may move its elements
    // as tags are read.
    std::vector<int> open_;
};

} // namespace

// Returns a pointer into the element, valid only while the document's vectors are left unchanged.
const std::string* StrictElement::attribute(const char* attributeName) const {
    for (const StrictAttribute& a : attributes) {
        if (sameNoCase(a.name, attributeName))
            return &a.value;
    }
    return nullptr;
}

// Clearing first keeps elements of an earlier read out of a reused document.
bool readStrictXml(const std::string& text, StrictDocument& document, std::string* error) {
    document.elements.clear();
    return Reader(text, document, error).read();
}
