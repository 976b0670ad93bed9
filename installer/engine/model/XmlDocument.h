#pragma once
// The installer's small XML reader. parseXml turns a NUL-terminated text into a flat table of
// nodes in document order, each knowing its parent's index; lookups go by element name, by a
// path of child names, or by a tolerant '/'-separated path, and attributes are read by name.
//
// Only a small part of XML is understood: elements, double-quoted attributes and text. Nothing
// is ever reported as an error: what the reader does not understand it skips or takes as it
// comes. In particular:
// - only an element without child elements receives a text (trimmed of blanks); text before or
//   between child elements is dropped;
// - a closing tag closes the current element whatever its name;
// - self-closing tags, comments, declarations and DOCTYPE tags open ordinary elements;
// - entities and CDATA are not decoded; bytes pass through unchanged;
// - only the first outermost element is read.
#include "common/PFileStream.h"

#include <deque>
#include <string>
#include <vector>

struct XmlAttribute {
    std::string name;
    std::string value;
};

struct XmlNode {
    std::vector<XmlAttribute> attributes; // in the order of the tag
    std::string text;                     // meaningful only when hasText
    bool hasText = false;                 // false while the element has received no text
    std::string name;
    int index = 0;   // the node's own index in the table
    int parent = -1; // the parent's index, -1 for a top-level element

    int textLength() const { return hasText ? static_cast<int>(text.size()) : 0; }
};

class XmlDocument {
public:
    XmlDocument() = default;
    virtual ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // Appends the elements of a NUL-terminated text to the node table. Always 0.
    int parseXml(const char* text);
    // What parseXmlFile answers of its own; any other nonzero answer is the stream's error.
    enum FileStatus : int {
        kFileParsed = 0,
        kFileShortRead = -3, // fewer bytes arrived than the file holds, or its size is unusable
    };
    // Reads a whole file and parses it: kFileParsed, the stream's error when the file cannot be
    // opened or read, kFileShortRead when fewer bytes arrive than the file holds (or its size is
    // unusable).
    int parseXmlFile(const char* fileName);

    // The first node with an index above `after`, in document order and at any depth, whose name
    // equals `name` exactly; -1 searches from the first node. -1 when there is none.
    int findElement(const char* name, int after) const;
    // Follows a '/'-separated path of exact child names from `parent` (-1: the top level). A
    // leading '/' is skipped. -1 when a segment has no such child.
    int findChild(int parent, const char* path) const;
    // Follows a '/'-separated path from the top level (start < 0) or from the parent of `start`,
    // among nodes after `start`. A segment matches every name it is a prefix of; a segment
    // without a match is passed over at the same level. Each node found is appended to `list`
    // when given. The result is the node of the last segment, -1 when it found none.
    int findNodeByPath(const char* path, int start, std::vector<int>* list) const;
    // Appends the indices of all nodes whose parent is `parent`, in document order. Always 0.
    int getChildren(int parent, std::vector<int>& list) const;
    // The value of the node's attribute named `name` without regard to ASCII case (the last one
    // in the tag when several match); null when the index is outside the table or none matches.
    // The text belongs to the document.
    const char* getAttribute(int node, const char* name) const;
    // Depth-first walk from `start`, parents before children, children in document order: each
    // node reached is appended to `list` when given, then visit() is called; a non-zero answer
    // stops the walk and is returned. 0 after the last node (and for a start outside the table).
    int walkSubtree(int start, void* userArgument, std::vector<int>* list);

    // Called by walkSubtree for every node it reaches; the document's own answers 0.
    virtual int visit(int start, int node, void* userArgument, std::vector<int>* list);

    int nodeCount() const { return static_cast<int>(nodes_.size()); }
    // The node at `index`, null outside the table.
    const XmlNode* node(int index) const;
    // The node's text, the empty text when it has none or the index is outside the table.
    const char* nodeText(int index) const;

    // How many bytes the last file read delivered.
    int lastReadCount() const { return lastReadCount_; }
    // True once an outermost element has been closed by its closing tag. A text cut short, or
    // one whose first tag is a declaration, a comment or a self-closing tag (which open
    // elements that are never closed), leaves it false.
    bool rootClosed() const { return rootClosed_; }

private:
    void appendElement(const char* tag, size_t length, int parent);

    PFileStream stream_;
    int lastReadCount_ = 0;
    bool rootClosed_ = false;
    // A deque keeps every node (and so every returned text) in place while the table grows.
    std::deque<XmlNode> nodes_;
};
