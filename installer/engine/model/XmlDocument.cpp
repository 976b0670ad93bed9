/*
 * Builds a flat table of element nodes from a NUL-terminated text and answers lookups over it.
 * parseXml scans from each '<' to the next '>' and hands every opening tag to appendElement, which
 * splits the tag into a name and attributes. It tracks the open element through parent indices, so
 * a node's parent always has a lower index. Every lookup and walk relies on that document order: a
 * node's descendants form the unbroken run of nodes right after it, ending at the first node whose
 * parent index is below the node's own. parseXmlFile reads a whole file into a buffer and passes
 * it to parseXml.
 */
#include "installer/engine/model/XmlDocument.h"

#include "installer/engine/EngineText.h"

#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

namespace {

bool isTrimmed(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && isTrimmed(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && isTrimmed(s.back()))
        s.remove_suffix(1);
    return s;
}

// Splits a path at '/', ignoring a leading '/' and empty segments.
std::vector<std::string_view> splitPath(const char* path) {
    // "/setup//files/" gives "setup" and "files". A null or empty path gives no segments, which
    // findChild answers with -1.
    std::vector<std::string_view> segments;
    if (path == nullptr)
        return segments;
    std::string_view rest(path);
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view segment = rest.substr(0, slash);
        if (!segment.empty())
            segments.push_back(segment);
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    return segments;
}

// Splits a tag's content into its attributes; see parseXml for the rules.
std::vector<XmlAttribute> parseAttributes(std::string_view content) {
    std::vector<XmlAttribute> attributes;
    size_t pos = 0;
    const size_t end = content.size();
    // Each round takes a name up to a blank or '=', then the next pair of double quotes after it
    // as the value: id="7" dir="bin" gives id=7 and dir=bin. An unquoted remainder at the end of
    // the tag is dropped.
    for (;;) {
        while (pos < end && isTrimmed(content[pos]))
            ++pos;
        if (pos >= end)
            break;
        size_t nameStart = pos;
        while (pos < end && !isTrimmed(content[pos]) && content[pos] != '=')
            ++pos;
        if (pos >= end)
            break; // the name runs to the end of the tag
        size_t openQuote = content.find('"', pos);
        if (openQuote == std::string_view::npos)
            break;
        size_t closeQuote = content.find('"', openQuote + 1);
        if (closeQuote == std::string_view::npos)
            break;
        attributes.push_back(
            {std::string(content.substr(nameStart, pos - nameStart)),
             std::string(content.substr(openQuote + 1, closeQuote - openQuote - 1))});
        pos = closeQuote + 1;
    }
    return attributes;
}

} // namespace

XmlDocument::~XmlDocument() = default;

void XmlDocument::appendElement(const char* tag, size_t length, int parent) {
    std::string_view content = trim(std::string_view(tag, length));
    // The name runs to the first blank, so in "<b/>" it is "b/".
    size_t nameEnd = 0;
    while (nameEnd < content.size() && !isTrimmed(content[nameEnd]))
        ++nameEnd;
    XmlNode node;
    node.name = std::string(content.substr(0, nameEnd));
    node.attributes = parseAttributes(content.substr(nameEnd));
    // index equals the node's position, because nodes are only ever appended.
    node.index = static_cast<int>(nodes_.size());
    node.parent = parent;
    nodes_.push_back(std::move(node));
}

int XmlDocument::parseXml(const char* text) {
    if (text == nullptr)
        return 0;
    const char* pos = text;
    // current is the open element that new tags become children of. lastCreated is the most recent
    // opening tag, the only node a closing tag can give text to.
    int current = -1;
    int lastCreated = -1;
    for (;;) {
        const char* open = std::strchr(pos, '<');
        if (open == nullptr)
            break;
        const char* close = std::strchr(open + 1, '>');
        if (close == nullptr)
            break;
        // This is the text between the previous '>' and this '<'. It is used only if the tag turns
        // out to be a closing one.
        const char* collected = pos;
        size_t collectedLength = static_cast<size_t>(open - pos);
        pos = close + 1;
        if (open[1] == '/') {
            // A closing tag while nothing is open ends the text; it names no node to fill.
            if (current < 0)
                break;
            XmlNode& last = nodes_[static_cast<size_t>(lastCreated)];
            // Trace "<a><b> x </b></a>". The first closing tag gives b the text "x". The second
            // finds b, still the last node created, already holding text, so a gets none and the
            // root closes.
            if (!last.hasText) {
                last.text = std::string(trim(std::string_view(collected, collectedLength)));
                last.hasText = true;
            }
            current = nodes_[static_cast<size_t>(current)].parent;
            if (current < 0) {
                rootClosed_ = true;
                break; // the outermost element has closed
            }
            continue;
        }
        appendElement(open + 1, static_cast<size_t>(close - open - 1), current);
        current = lastCreated = static_cast<int>(nodes_.size()) - 1;
    }
    return 0;
}

int XmlDocument::parseXmlFile(const char* fileName) {
    int err = stream_.openFile(fileName, os::GENERIC_READ, os::FILE_SHARE_READ, 0);
    if (err != 0)
        return err;
    long long size = stream_.getSize();
    // Two bytes beyond size are allocated and read() takes an int count, so sizes near INT_MAX are
    // refused.
    if (size < 0 || size > INT_MAX - 2) {
        stream_.close();
        return kFileShortRead;
    }
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<size_t>(size) + 2]);
    if (!buffer) {
        stream_.close();
        return kFileShortRead;
    }
    int done = 0;
    err = stream_.read(buffer.get(), static_cast<int>(size), &done);
    // This is stored before the error check, so a failing or short read still reports how many
    // bytes arrived.
    lastReadCount_ = done;
    if (err != 0) {
        stream_.close();
        return err;
    }
    if (done < size) {
        stream_.close();
        return kFileShortRead;
    }
    // The file need not end in NUL; parseXml stops at this one.
    buffer[static_cast<size_t>(size)] = '\0';
    parseXml(buffer.get());
    stream_.close();
    return kFileParsed;
}

int XmlDocument::findElement(const char* name, int after) const {
    if (name == nullptr)
        return -1;
    const int count = nodeCount();
    // An after of -1 starts the scan at node 0.
    for (int i = after < 0 ? 0 : after + 1; i < count; ++i) {
        if (nodes_[static_cast<size_t>(i)].name == name)
            return i;
    }
    return -1;
}

int XmlDocument::findChild(int parent, const char* path) const {
    std::vector<std::string_view> segments = splitPath(path);
    // A parent beyond the table is refused here; a negative parent stands for the top level.
    if (segments.empty() || parent >= nodeCount())
        return -1;
    int current = parent < 0 ? -1 : parent;
    const int count = nodeCount();
    for (std::string_view segment : segments) {
        int found = -1;
        // A node's descendants follow it directly; the first node whose parent lies before it
        // ends its subtree.
        for (int i = current + 1; i < count; ++i) {
            const XmlNode& n = nodes_[static_cast<size_t>(i)];
            // At the top level no break applies, so the whole table is searched for a top-level
            // match.
            if (current >= 0 && n.parent < current)
                break;
            if (n.parent == current && n.name == segment) {
                found = i;
                break;
            }
        }
        if (found < 0)
            return -1;
        current = found;
    }
    return current;
}

int XmlDocument::findNodeByPath(const char* path, int start, std::vector<int>* list) const {
    std::vector<std::string_view> segments = splitPath(path);
    const int count = nodeCount();
    if (start >= count)
        return -1;
    // The search starts among the siblings of start.
    int currentParent = start < 0 ? -1 : nodes_[static_cast<size_t>(start)].parent;
    int result = -1;
    for (std::string_view segment : segments) {
        result = -1;
        // Nodes up to start are skipped at every level, not only the first. Trace "conf/opt" from
        // -1 over config (node 0, top level) and option (node 1, parent 0): "conf" is a prefix of
        // "config", giving 0. The next scan starts at 1, and "opt" matches option.
        int first = (start > currentParent ? start : currentParent) + 1;
        for (int i = first; i < count; ++i) {
            const XmlNode& n = nodes_[static_cast<size_t>(i)];
            if (currentParent >= 0 && n.parent < currentParent)
                break;
            if (n.parent == currentParent && n.name.compare(0, segment.size(), segment) == 0) {
                result = i;
                break;
            }
        }
        // A missed segment leaves currentParent where it was, so the next segment is sought at the
        // same level. result still ends as -1 when the last segment misses.
        if (result >= 0) {
            currentParent = result;
            if (list != nullptr)
                list->push_back(result);
        }
    }
    return result;
}

int XmlDocument::getChildren(int parent, std::vector<int>& list) const {
    const int count = nodeCount();
    // For the top level (-1) the whole table is scanned with no early stop.
    for (int i = parent < 0 ? 0 : parent + 1; i < count; ++i) {
        const XmlNode& n = nodes_[static_cast<size_t>(i)];
        if (parent >= 0 && n.parent < parent)
            break;
        if (n.parent == parent)
            list.push_back(i);
    }
    return 0;
}

const char* XmlDocument::getAttribute(int index, const char* name) const {
    const XmlNode* n = node(index);
    if (n == nullptr || name == nullptr)
        return nullptr;
    // Scanning backwards makes the last matching attribute in the tag win.
    for (auto it = n->attributes.rbegin(); it != n->attributes.rend(); ++it) {
        if (engine::equalsNoCase(it->name.c_str(), name))
            return it->value.c_str();
    }
    return nullptr;
}

int XmlDocument::walkSubtree(int start, void* userArgument, std::vector<int>* list) {
    if (start < 0 || start >= nodeCount())
        return 0;
    // In document order a subtree is the start node and the run of nodes after it whose
    // parents lie inside it, so a plain scan gives the depth-first order without recursion.
    for (int i = start; i < nodeCount(); ++i) {
        // Take nodes a (0), b (1, parent 0), c (2, parent 1), d (3, parent 0) and e (4, top
        // level). A walk from 1 reaches b and c, then stops at d, whose parent 0 lies before the
        // start.
        if (i > start && nodes_[static_cast<size_t>(i)].parent < start)
            break;
        if (list != nullptr)
            list->push_back(i);
        int answer = visit(start, i, userArgument, list);
        if (answer != 0)
            return answer;
    }
    return 0;
}

int XmlDocument::visit(int, int, void*, std::vector<int>*) {
    return 0;
}

const XmlNode* XmlDocument::node(int index) const {
    // Bounds are checked here, so getAttribute and nodeText accept any index.
    if (index < 0 || index >= nodeCount())
        return nullptr;
    return &nodes_[static_cast<size_t>(index)];
}

const char* XmlDocument::nodeText(int index) const {
    const XmlNode* n = node(index);
    return (n != nullptr && n->hasText) ? n->text.c_str() : "";
}
