/*
 * Fills the model tables from the parsed XmlDocument. readProductDescription and readFileSets both
 * clear problem_ first and leave the refusal reason there. readFileSets reads install types, then
 * each named FileSet with its FN children, and takes file sizes from the archive. readFields
 * matches fields against pages_ by name, so readPages must run before it. Each reader appends to
 * its table and does not clear it.
 */
#include "installer/engine/model/InstallationDescription.h"

#include "installer/engine/EngineText.h"
#include "installer/engine/payload/PayloadArchive.h"

#include <cstring>

using engine::copyText;
using engine::decimalValue;
using engine::equalsNoCase;

namespace {

int fieldKind(const char* type) {
    if (type == nullptr)
        return kFieldOther;
    if (equalsNoCase(type, "Directory"))
        return kFieldDirectory;
    if (equalsNoCase(type, "CheckBox"))
        return kFieldCheckBox;
    if (equalsNoCase(type, "RadioButtons"))
        return kFieldRadioButtons;
    return kFieldOther;
}

// An absent attribute gives -1; otherwise the attribute's decimal value.
int coordinate(const char* value) {
    return value == nullptr ? -1 : decimalValue(value);
}

} // namespace

// A size of 0 writes nothing. Without an alias, the separators are dropped and the copy stops
// after size - 1 characters, leaving room for the NUL: "a/b\c.txt" gives "abc.txt".
void makeArchiveKey(const char* alias, const char* sourcePath, char* out, size_t size) {
    if (size == 0)
        return;
    if (alias != nullptr) {
        copyText(out, size, alias);
        return;
    }
    size_t n = 0;
    for (const char* p = sourcePath ? sourcePath : ""; *p != '\0' && n + 1 < size; ++p) {
        if (*p != '/' && *p != '\\')
            out[n++] = *p;
    }
    out[n] = '\0';
}

// "dir\sub/f.txt" gives "f.txt"; a path that ends in a separator gives an empty name.
const char* baseNameOf(const char* path) {
    const char* base = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\')
            base = p + 1;
    }
    return base;
}

std::string productNameProblem(const char* name) {
    if (name == nullptr || std::strpbrk(name, "\"\\") == nullptr)
        return {};
    return std::string("the product name \"") + name +
           "\" holds a '\"' or '\\', which the uninstall command cannot carry";
}

int InstallationDescription::readProductDescription() {
    problem_.clear();
    const int product = document_.findElement("ProductDesc", -1);
    if (product < 0)
        return -1;
    const int name = document_.findChild(product, "Fullname");
    // A missing Fullname passes null, which productNameProblem accepts.
    problem_ = productNameProblem(name < 0 ? nullptr : document_.nodeText(name));
    return problem_.empty() ? 0 : -1;
}

// Each findElement call starts after the previous node, so every InstallType is visited once, in
// document order.
void InstallationDescription::readInstallTypes() {
    for (int node = document_.findElement("InstallType", -1); node >= 0;
         node = document_.findElement("InstallType", node)) {
        InstallTypeRecord r{};
        copyText(r.name, document_.getAttribute(node, "Name"));
        copyText(r.description, document_.nodeText(document_.findChild(node, "Desc")));
        r.defaultType = decimalValue(document_.getAttribute(node, "Default"));
        r.editFileSets = decimalValue(document_.getAttribute(node, "EditFileSets"));
        installTypes_.push_back(r);
    }
}

void InstallationDescription::readFilesOfSet(int setNode, int setIndex,
                                             const PayloadArchive& archive) {
    // The set's descendants follow it directly: its subtree ends at the first node whose
    // parent lies before it.
    int end = setNode + 1;
    // This relies on nodes being stored in document order with every parent before its children.
    // For example, a set at 10 whose nodes 11 and 12 have parents 10 and 11, followed by node 13
    // with parent 4, gives end 13.
    while (end < document_.nodeCount() && document_.node(end)->parent >= setNode)
        ++end;
    // Large records: a table of thousands is not moved again and again as it grows.
    files_.reserve(files_.size() + static_cast<size_t>(end - setNode));
    // Walking backward puts the files into the table in reverse document order. Only direct FN
    // children are taken, so FN elements nested deeper are skipped.
    for (int i = end - 1; i > setNode; --i) {
        const XmlNode* fn = document_.node(i);
        if (fn->parent != setNode || fn->name != "FN")
            continue;
        if (!fn->hasText) {
            // The Name lookup cannot be null here, because readFileSets skips sets without a Name.
            // Later files and sets are still read, and problem_ keeps the last such message.
            problem_ = "an FN of the file set \"" +
                       std::string(document_.getAttribute(setNode, "Name")) +
                       "\" holds an element instead of a file name: the file cannot be "
                       "installed";
            continue;
        }
        // emplace_back value-initialises the record, so every field not set below stays zero or
        // empty.
        FileRecord& r = files_.emplace_back(); // zeroed, filled in place
        r.fileSet = setIndex;
        copyText(r.destination, document_.getAttribute(i, "Dest"));
        makeArchiveKey(document_.getAttribute(i, "Alias"), fn->text.c_str(), r.archiveKey,
                       sizeof r.archiveKey);
        copyText(r.fileName, baseNameOf(fn->text.c_str()));
        const int entry = archive.findArchiveEntry(r.archiveKey);
        r.size =
            entry < 0 ? 0 : archive.entries()[static_cast<size_t>(entry)].header.uncompressedSize;
        // Only presence counts: any value, even an empty one, sets the flag.
        r.expandVariables = document_.getAttribute(i, "ExpandVarsInFile") != nullptr;
        r.executable = document_.getAttribute(i, "Executable") != nullptr;
        copyText(r.condition, document_.getAttribute(i, "Condition"));
    }
}

int InstallationDescription::readFileSets(const PayloadArchive& archive) {
    problem_.clear();
    readInstallTypes();
    for (int node = document_.findElement("FileSet", -1); node >= 0;
         node = document_.findElement("FileSet", node)) {
        const char* name = document_.getAttribute(node, "Name");
        if (name == nullptr)
            continue;
        FileSetRecord set{};
        copyText(set.name, name);
        copyText(set.description, document_.getAttribute(node, "Desc"));
        copyText(set.condition, document_.getAttribute(node, "Condition"));
        fileSets_.push_back(set);
        // The index of the set just pushed ties each file to its set.
        readFilesOfSet(node, static_cast<int>(fileSets_.size()) - 1, archive);
    }
    return problem_.empty() ? 0 : -1;
}

int InstallationDescription::readPages(bool uninstalling) {
    // Only the first element of that name is used; each of its child elements, whatever its name,
    // becomes a page.
    const int dialogs = document_.findElement(uninstalling ? "UninstallDialogs" : "Dialogs", -1);
    if (dialogs < 0)
        return -1;
    std::vector<int> children;
    document_.getChildren(dialogs, children);
    for (int node : children) {
        PageRecord page{};
        copyText(page.name, document_.node(node)->name.c_str());
        page.node = node;
        page.special = decimalValue(document_.getAttribute(node, "Special"));
        page.pageHook = nullptr;
        copyText(page.condition, document_.getAttribute(node, "Condition"));
        pages_.push_back(page);
    }
    return 0;
}

int InstallationDescription::readFields(bool uninstalling) {
    if (uninstalling)
        return 0;
    // Scans every node in the document. A node whose parent index gives no node is skipped.
    for (int i = 0; i < document_.nodeCount(); ++i) {
        const XmlNode* node = document_.node(i);
        if (!equalsNoCase(node->name.c_str(), "Field"))
            continue;
        const XmlNode* parent = document_.node(node->parent);
        if (parent == nullptr)
            continue;
        int page = -1;
        // The first page whose name matches without regard to case wins, so pages with duplicate
        // names never receive fields past the first.
        for (size_t p = 0; p < pages_.size(); ++p) {
            if (equalsNoCase(pages_[p].name, parent->name.c_str())) {
                page = static_cast<int>(p);
                break;
            }
        }
        if (page < 0)
            continue;
        FieldRecord field{};
        copyText(field.label, document_.getAttribute(i, "Label"));
        copyText(field.variable, document_.nodeText(i));
        field.kind = fieldKind(document_.getAttribute(i, "Type"));
        field.page = page;
        field.x = coordinate(document_.getAttribute(i, "x"));
        field.y = coordinate(document_.getAttribute(i, "y"));
        copyText(field.content, document_.getAttribute(i, "Content"));
        copyText(field.condition, document_.getAttribute(i, "Condition"));
        fields_.push_back(field);
    }
    return 0;
}
