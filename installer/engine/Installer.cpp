/*
 * Implements the Installer's answers to the front ends and the default platform operations.
 * Product and uninstall texts come from fixed element paths in the description's XML document,
 * pages and fields from its tables, entries and the app icon from the payload archive, and
 * variable calls go to the one variable table. The uninstall texts are expanded through that
 * table, so they depend on the variables set so far in the run. The default platform operations
 * answer fixed values that a platform subclass overrides.
 */
#include "installer/engine/Installer.h"
#include "installer/engine/records/RunFolder.h"
#include "installer/engine/records/RunRecords.h"

#include "installer/engine/EngineText.h"
#include "installer/engine/model/Condition.h"
#include "installer/engine/model/DefaultValues.h"
#include "installer/engine/records/VariableLog.h"

#include <cstring>
#include <new>
#include <string>

namespace {

constexpr const char* kProductPath = "DravoGroupInstallation/Desc/ProductDesc/";
constexpr const char* kUninstallPath = "DravoGroupInstallation/Installation/Uninstall/";

// Starts the buffer as the empty text when it has room.
void clearText(char* buffer, int size) {
    if (buffer != nullptr && size > 0)
        buffer[0] = '\0';
}

// Appends text to the buffer's text, keeping at most size - 1 characters.
void appendText(char* buffer, int size, const char* text) {
    if (buffer == nullptr || size <= 0)
        return;
    const size_t used = std::strlen(buffer);
    engine::copyText(buffer + used, static_cast<size_t>(size) - used, text);
}

} // namespace

// RunRecords keeps a reference back to this installer, so it is built from *this and owned for the
// installer's whole life.
Installer::Installer() : records_(std::make_unique<RunRecords>(*this)) {}

// Defined here, where RunRecords is a complete type, so that the unique_ptr holding it can destroy
// it.
Installer::~Installer() = default;

int Installer::productText(const char* name, char* buffer, int size) {
    // The buffer is emptied before the lookup, so a missing element leaves the caller an empty
    // text along with -1.
    clearText(buffer, size);
    const std::string path = std::string(kProductPath) + name;
    XmlDocument& document = description_.document();
    const int node = document.findNodeByPath(path.c_str(), -1, nullptr);
    if (node < 0)
        return -1;
    if (buffer != nullptr && size > 0)
        engine::copyText(buffer, static_cast<size_t>(size), document.nodeText(node));
    return 0;
}

int Installer::getFullName(char* buffer, int size) {
    return productText("Fullname", buffer, size);
}

int Installer::getMajorVersion(char* buffer, int size) {
    return productText("MajorVersion", buffer, size);
}

int Installer::getWebsite(char* buffer, int size) {
    return productText("Website", buffer, size);
}

int Installer::getSupportEmail(char* buffer, int size) {
    return productText("Supportemail", buffer, size);
}

int Installer::getVersionString(char* buffer, int size) {
    clearText(buffer, size);
    static const char* const kParts[] = {"MajorVersion", "MinorVersion", "MinestVersion"};
    XmlDocument& document = description_.document();
    // Each part is appended to what the buffer already holds, so the three parts build the text in
    // place.
    for (int i = 0; i < 3; ++i) {
        const std::string path = std::string(kProductPath) + kParts[i];
        const int node = document.findNodeByPath(path.c_str(), -1, nullptr);
        if (node < 0)
            return -1;
        appendText(buffer, size, document.nodeText(node));
        // The point goes in before the next part is looked for.
        if (i < 2)
            appendText(buffer, size, ".");
    }
    return 0;
}

std::unique_ptr<unsigned char[]> Installer::getAppIcon() {
    uint32_t length = 0;
    std::unique_ptr<unsigned char[]> entry =
        archive_.extractEntry("AppIcon", &length, PayloadArchive::kMaxWholeEntry);
    if (!entry || length < 8)
        return nullptr;
    // Width and height are the first two little-endian 32-bit words; the pixels, four bytes each,
    // follow them.
    const uint64_t width = readLe32(entry.get());
    const uint64_t height = readLe32(entry.get() + 4);
    // 8 + width x height x 4 <= length + 1024, without overflow: the entry may declare a few
    // bytes more than it holds, never more than the spare room of its extraction.
    const uint64_t room = static_cast<uint64_t>(length) + PayloadArchive::kExtractSlack - 8;
    // Dividing the room instead of multiplying keeps the check free of overflow: with length 100
    // the room is 100 + 1024 - 8 = 1116, so width 10 allows height up to 27, needing 8 + 10 x 27 x
    // 4 = 1088 bytes. A width of 0 needs only the 8 header bytes.
    if (width != 0 && height > room / 4 / width)
        return nullptr;
    const uint64_t needed = 8 + width * height * 4;
    if (needed <= length)
        return entry;
    // The picture runs past the inflated bytes: hand out a copy whose missing pixels are zero
    // rather than whatever the spare room happened to hold.
    std::unique_ptr<unsigned char[]> picture(new (std::nothrow) unsigned char[needed]());
    if (!picture)
        return nullptr;
    std::memcpy(picture.get(), entry.get(), length);
    return picture;
}

int Installer::uninstallText(const char* name, char* buffer, int size) {
    clearText(buffer, size);
    const std::string path = std::string(kUninstallPath) + name;
    XmlDocument& document = description_.document();
    const int node = document.findNodeByPath(path.c_str(), -1, nullptr);
    if (node < 0)
        return -1;
    if (::expandVariables(variables_, document.nodeText(node), buffer, size) != 0) {
        clearText(buffer, size);
        return -1;
    }
    return 0;
}

int Installer::getInstallLogFile(char* buffer, int size) {
    return uninstallText("InstallLogFile", buffer, size);
}

int Installer::getInstallBackupFile(char* buffer, int size) {
    return uninstallText("InstallBackupFile", buffer, size);
}

int Installer::getUninstallCmd(char* buffer, int size) {
    return uninstallText("UninstallCmd", buffer, size);
}

int Installer::getUninstallXmlFile(char* buffer, int size) {
    return uninstallText("UninstallXmlFile", buffer, size);
}

std::unique_ptr<unsigned char[]> Installer::extractEntry(const char* key, uint32_t* length) {
    return archive_.extractEntry(key, length, PayloadArchive::kMaxWholeEntry);
}

PageRecord Installer::getPage(int index) {
    const auto& pages = description_.pages();
    // An index outside the table gives a value-initialised record rather than failing.
    if (index < 0 || index >= static_cast<int>(pages.size()))
        return PageRecord{};
    return pages[static_cast<size_t>(index)];
}

int Installer::getPageCount() {
    return static_cast<int>(description_.pages().size());
}

int Installer::getCurrentPageIndex() {
    return currentPage_;
}

PageElementRecord Installer::getPageElement(int index) {
    // elements_ holds the display elements of the page built last; at answers null for an index it
    // lacks, which becomes an empty record.
    const PageElementRecord* record = elements_.at(index);
    return record ? *record : PageElementRecord{};
}

int Installer::getPageElementCount() {
    return elements_.count();
}

FieldRecord Installer::getField(int index) {
    const auto& fields = description_.fields();
    if (index < 0 || index >= static_cast<int>(fields.size()))
        return FieldRecord{};
    const FieldRecord& field = fields[static_cast<size_t>(index)];
    // A field without a Condition is always shown; only a Condition evaluating to 0 hides it, and
    // the hidden copy carries none of the table's data.
    if (field.condition[0] != '\0' && evaluateCondition(field.condition) == 0) {
        FieldRecord hidden{};
        hidden.page = -1;
        return hidden;
    }
    return field;
}

int Installer::getFieldCount() {
    return static_cast<int>(description_.fields().size());
}

int Installer::isCancelled() {
    return cancelled_;
}

int Installer::isInstalled() {
    // All three must hold: a run that finished after a cancel, or whose copy page gave a non-zero
    // result, reports 0.
    return finished_ != 0 && cancelled_ == 0 && installResult_ == 0 ? 1 : 0;
}

int Installer::isFinished() {
    return finished_;
}

int Installer::getVariable(const char* name, char* buffer, int size) {
    return variables_.get(name, buffer, size);
}

int Installer::setVariable(const char* name, const char* value) {
    return variables_.set(name, value);
}

bool Installer::isPreviousVersionInstalled() {
    return false;
}

bool Installer::runPreviousUninstaller() {
    return true;
}

bool Installer::writeUninstallEntry() {
    return true;
}

// The default calls the virtual isPreviousVersionInstalled, so a platform overriding only that
// also changes this answer.
bool Installer::isUninstallEntryComplete() {
    return isPreviousVersionInstalled();
}

bool Installer::removeIncompleteUninstallEntry() {
    return false;
}

// The default takes no lock and reports no problem, so every run may go on.
bool Installer::lockProduct(const std::string& /*key*/, int /*waitMs*/, std::string* /*problem*/) {
    return true;
}

bool Installer::releaseUninstallEntry(bool /*failed*/, const std::vector<std::string>& /*ownFiles*/,
                                      const std::vector<std::string>& /*ownFolders*/) {
    return true;
}

void Installer::ownFilesRemoved() {}

void Installer::onFileInstalled(const char*, const FileRecord&) {}

bool Installer::getRunFolder(const char* productName, RunFolder& run, std::string* problem) {
    return makeRunFolder(productName, run, problem);
}

int Installer::loadPayloadArchive(const char* fileName, uint32_t archiveOffset, int mode) {
    return archive_.loadPayloadArchive(fileName, archiveOffset, mode);
}

int Installer::releaseArchive() {
    return archive_.releaseArchive();
}

int Installer::readDefValues(XmlDocument& document) {
    return ::readDefValues(document, variables_);
}

// Forwarders over the installer's one variable table, so every caller sees the values that pages
// and log reading have set.
int Installer::expandVariables(const char* source, char* output, int size) {
    return ::expandVariables(variables_, source, output, size);
}

int Installer::evaluateCondition(const char* text) {
    return ::evaluateCondition(variables_, text);
}

int Installer::readVariablesFromLog() {
    // The variables come from the action log opened by loadPayloadArchive in its uninstall mode.
    return ::readVariablesFromLog(archive_.uninstallFile(), variables_);
}
