#pragma once
// The packer's strict reading of an installation description: XML 1.0 elements, attributes and
// text, checked for well-formedness, and refused where the installer's own small reader would
// read something else than an XML reader does. Refused, with the line, the column and why:
// - anything that is not well-formed (a closing tag of another name or none, an unquoted
//   attribute, a text cut short, a second root element, text after the root);
// - what the installer's reader would read otherwise: a NUL byte (the description ends there),
//   text beside a child element (an element that holds elements has no text for it);
// - what the installer's reader does not handle: an XML declaration or other processing
//   instruction, a comment, DOCTYPE, CDATA, a self-closing tag, an entity or character
//   reference ("&amp;", "&#38;": it would be shown as written), a single-quoted attribute, '>'
//   in an attribute value, two attributes whose names differ only in case.
// A '&' that starts no reference is taken as itself, as the installer's reader takes it.
#include <string>
#include <vector>

struct StrictAttribute {
    std::string name;
    std::string value;
};

struct StrictElement {
    std::string name;
    std::vector<StrictAttribute> attributes;
    std::string text; // the text directly inside the element, trimmed of blanks
    int line = 0, column = 0;
    std::vector<int> children; // indices into the tree
    int parent = -1;

    // The attribute's value by name without regard to ASCII case, or null.
    const std::string* attribute(const char* attributeName) const;
};

struct StrictDocument {
    std::vector<StrictElement> elements; // document order; the root is element 0
};

// Reads the text. False with "LINE:COLUMN: reason" in *error when it is refused.
bool readStrictXml(const std::string& text, StrictDocument& document, std::string* error);
