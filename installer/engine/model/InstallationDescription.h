#pragma once
// The installation description and the model tables read from it.
//
// The description is one XML text with the root element DravoGroupInstallation. Sections are
// found by element name wherever they stand (names compared exactly, attribute names without
// regard to case):
// - ProductDesc: product texts, read on demand by path (readProductDescription only checks that
//   the section exists);
// - InstallType: one install-type record each;
// - FileSet (attributes Name, Desc, Condition) with FN children (attributes Dest, Alias,
//   ExpandVarsInFile, Executable, Condition; the text is the file's source path): the file-set
//   and file tables;
// - Dialogs (UninstallDialogs when uninstalling): every child element is a page;
// - Field elements (any case) inside an element named like a page: the field table.
// What is incomplete is left out or left empty; only missing ProductDesc and dialog sets fail.
#include "installer/engine/model/ModelRecords.h"
#include "installer/engine/model/XmlDocument.h"

#include <cstddef>
#include <string>
#include <vector>

class PayloadArchive;

class InstallationDescription {
public:
    InstallationDescription() = default;
    InstallationDescription(const InstallationDescription&) = delete;
    InstallationDescription& operator=(const InstallationDescription&) = delete;

    // The parsed description.
    XmlDocument& document() { return document_; }
    const XmlDocument& document() const { return document_; }

    // 0 when the description has a ProductDesc element whose Fullname (when given) is a name the
    // uninstall command and the uninstall key can carry; else -1, with the reason in problem()
    // when it is the name.
    int readProductDescription();
    // Why readProductDescription or readFileSets refused the description; empty when neither
    // did.
    const std::string& problem() const { return problem_; }
    // Builds the install-type, file-set and file tables; file sizes come from the archive
    // entries with the files' keys (0 when an entry is missing). 0, or -1 with the reason in
    // problem() when an FN of a kept set holds an element: it has no file name, so the file
    // could not be installed (the tables are built all the same).
    //
    // A FileSet without Name is left out with all its files. The files of a set are its direct
    // FN children that received a text, in reverse document order; the sets stand in document
    // order.
    int readFileSets(const PayloadArchive& archive);
    // Builds the page table from the first Dialogs element, or UninstallDialogs when
    // uninstalling: 0, also when there are no pages; -1 when the dialog set is missing.
    int readPages(bool uninstalling);
    // Builds the field table (nothing when uninstalling). A Field joins the first page whose
    // name equals the name of the Field's parent element without regard to case; a field
    // without such a page is left out. Always 0.
    int readFields(bool uninstalling);

    const std::vector<InstallTypeRecord>& installTypes() const { return installTypes_; }
    const std::vector<FileSetRecord>& fileSets() const { return fileSets_; }
    const std::vector<FileRecord>& files() const { return files_; }
    const std::vector<PageRecord>& pages() const { return pages_; }
    // The page runner sets page hooks through this.
    std::vector<PageRecord>& pages() { return pages_; }
    const std::vector<FieldRecord>& fields() const { return fields_; }

private:
    void readInstallTypes();
    void readFilesOfSet(int setNode, int setIndex, const PayloadArchive& archive);

    XmlDocument document_;
    std::string problem_;
    std::vector<InstallTypeRecord> installTypes_;
    std::vector<FileSetRecord> fileSets_;
    std::vector<FileRecord> files_;
    std::vector<PageRecord> pages_;
    std::vector<FieldRecord> fields_;
};

// The archive key of a file: its alias when given (null: none), otherwise its source path with
// every '/' and '\' removed ("..\installation\backup.bin" gives "..installationbackup.bin").
// At most size - 1 characters and a NUL.
void makeArchiveKey(const char* alias, const char* sourcePath, char* out, size_t size);

// Why a product's full name cannot be used, or empty when it can. The name becomes the key
// below the system's uninstall key, where '\' would name another key, and a quoted value of the
// uninstall command, which a '"' would end:
//   the product name "<name>" holds a '"' or '\', which the uninstall command cannot carry
std::string productNameProblem(const char* name);

// The part of a path after its last '/' or '\' (the whole path when it has none).
const char* baseNameOf(const char* path);
