// System environment variables in the registry: apply with an action-log record, restore from
// one.
#include "installer/windows/ReportLine.h"
#include "installer/windows/WindowsInstaller.h"

#include "installer/engine/ActionLog.h"

#include "platform/os/FileOps.h"
#include "platform/os/Registry.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <vector>

namespace {

using winreport::nextField;
using winreport::report;
using winreport::storeRecord;

// The type word a record carries behind a value whose type or end the record would lose.
constexpr const char* kTypeSz = "REG_SZ";
constexpr const char* kTypeExpandSz = "REG_EXPAND_SZ";

// Reads the variable whole, whatever its length: true when it is present (a string value).
bool readVariable(const char* name, std::string& value, uint32_t* typeOut = nullptr) {
    os::RegistryKey key;
    if (key.open(os::RegistryHive::LocalMachine, WindowsInstaller::kEnvironmentKey, os::KEY_READ) !=
        os::ERROR_SUCCESS)
        return false;
    uint32_t type = 0;
    uint32_t size = 0;
    if (key.queryValue(name, &type, nullptr, &size) != os::ERROR_SUCCESS)
        return false;
    if (type != os::REG_SZ && type != os::REG_EXPAND_SZ)
        return false;
    std::vector<char> data(size + 1, '\0');
    if (key.queryValue(name, &type, data.data(), &size) != os::ERROR_SUCCESS)
        return false;
    value.assign(data.data(), strnlen(data.data(), size));
    if (typeOut)
        *typeOut = type;
    return true;
}

bool writeVariable(const char* name, const std::string& value, uint32_t type = os::REG_SZ) {
    os::RegistryKey key;
    // The system's environment key always exists; a fresh registry gets it made.
    if (key.create(os::RegistryHive::LocalMachine, WindowsInstaller::kEnvironmentKey,
                   os::KEY_WRITE | os::KEY_QUERY_VALUE) != os::ERROR_SUCCESS)
        return false;
    return key.setString(name, value.c_str(), type) == os::ERROR_SUCCESS;
}

bool endsInBlank(const std::string& text) {
    return !text.empty() && std::isspace(static_cast<unsigned char>(text.back())) != 0;
}

// The field that keeps a value's type and end: behind an expanding value, or one that ends in
// white space (which a reader of the log trims from the end of a line), a tab and the type's
// word; nothing otherwise, so a plain value's record reads as it always did.
std::string typeField(const std::string& value, uint32_t type) {
    if (type == os::REG_EXPAND_SZ)
        return std::string("\t") + kTypeExpandSz;
    return endsInBlank(value) ? std::string("\t") + kTypeSz : std::string();
}

// The value of a record's last field, which runs to the end of the record (the text behind the
// single tab after `from`), and the type its type field names (REG_SZ without one).
std::string typedValue(const std::string& record, size_t from, uint32_t* type) {
    *type = os::REG_SZ;
    if (from >= record.size())
        return std::string();
    std::string value = record.substr(from);
    const size_t tab = value.rfind('\t');
    if (tab != std::string::npos) {
        const std::string word = value.substr(tab + 1);
        if (word == kTypeSz || word == kTypeExpandSz) {
            *type = word == kTypeSz ? os::REG_SZ : os::REG_EXPAND_SZ;
            value.resize(tab);
        }
    }
    return value;
}

bool deleteVariable(const char* name) {
    os::RegistryKey key;
    if (key.open(os::RegistryHive::LocalMachine, WindowsInstaller::kEnvironmentKey,
                 os::KEY_WRITE) != os::ERROR_SUCCESS)
        return false;
    return key.deleteValue(name) == os::ERROR_SUCCESS;
}

// Whether the list (elements between semicolons, double quotes removed, empty ones skipped)
// already names the folder.
bool listsDirectory(const std::string& list, const char* value) {
    std::string compared = value;
    if (!compared.empty() && compared[0] == '"')
        compared = compared.size() >= 2 ? compared.substr(1, compared.size() - 2) : "";
    size_t start = 0;
    while (start <= list.size()) {
        size_t end = list.find(';', start);
        if (end == std::string::npos)
            end = list.size();
        std::string element;
        for (size_t i = start; i < end; ++i)
            if (list[i] != '"')
                element += list[i];
        if (!element.empty() && os::isSameDirectory(compared.c_str(), element.c_str()))
            return true;
        start = end + 1;
    }
    return false;
}

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> elements;
    size_t start = 0;
    for (;;) {
        const size_t end = text.find(';', start);
        elements.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos)
            return elements;
        start = end + 1;
    }
}

// Takes the text an ADD record added out of the value, as whole ';'-separated elements wherever
// they stand now (another program may have added its own behind or in front of them): ";v" was
// appended, so the last match goes; "v;" was inserted, so the first; "v" alone made a new
// variable, so the first. False, with the value untouched, when the elements are not there.
bool eraseAdded(std::string& value, const std::string& added) {
    if (added.empty())
        return true;
    const bool appended = added.front() == ';';
    std::string elementsText = added;
    if (appended)
        elementsText.erase(0, 1);
    else if (elementsText.back() == ';')
        elementsText.pop_back();
    const std::vector<std::string> wanted = splitList(elementsText);
    std::vector<std::string> present = splitList(value);
    if (present.size() < wanted.size())
        return false;
    const size_t last = present.size() - wanted.size();
    for (size_t k = 0; k <= last; ++k) {
        const size_t at = appended ? last - k : k;
        if (!std::equal(wanted.begin(), wanted.end(), present.begin() + static_cast<long>(at)))
            continue;
        present.erase(present.begin() + static_cast<long>(at),
                      present.begin() + static_cast<long>(at + wanted.size()));
        value.clear();
        for (size_t i = 0; i < present.size(); ++i)
            value += (i == 0 ? "" : ";") + present[i];
        return true;
    }
    return false;
}

} // namespace

bool WindowsInstaller::applyEnvironmentVariable(const char* name, const char* value, int mode,
                                                char* record, int recordSize, UiHandler* handler,
                                                bool isPath) {
    if (mode != kEnvReplace && mode != kEnvAppend && mode != kEnvInsert)
        return storeRecord(record, recordSize, "NONE");
    if (name == nullptr || value == nullptr)
        return false;
    winreport::pump(handler);

    std::string present;
    uint32_t presentType = os::REG_SZ;
    const bool isPresent = readVariable(name, present, &presentType);
    // A present value that a record could not carry whole (a tab or a line break in it) could
    // not be put back: nothing is changed then.
    if (isPresent && !actionlog::isFieldText(present.c_str())) {
        report(handler, false, mode == kEnvReplace ? "Replace" : "Add to",
               mode == kEnvReplace ? "replace" : "add to", name);
        return false;
    }
    // What is added to a value keeps its type; a replacing value is a plain one.
    uint32_t newType = os::REG_SZ;
    std::string text;
    std::string newValue;
    const char* phrase = "Add to";
    const char* failure = "add to";
    if (mode == kEnvReplace) {
        text = isPresent ? std::string("REPLACE\t") + name + "\t" + present +
                               typeField(present, presentType)
                         : std::string("CREATE\t") + name;
        newValue = value;
        phrase = isPresent ? "Replace" : "Create";
        failure = isPresent ? "replace" : "create";
    } else if (!isPresent) {
        text = std::string("ADD\t") + name + "\t" + value;
        text += typeField(text, os::REG_SZ);
        newValue = value;
    } else {
        if (isPath && listsDirectory(present, value))
            return storeRecord(record, recordSize, "NONE");
        if (mode == kEnvAppend) {
            text = std::string("ADD\t") + name + "\t;" + value;
            newValue = present + ";" + value;
        } else {
            text = std::string("ADD\t") + name + "\t" + value + ";";
            newValue = std::string(value) + ";" + present;
        }
        newType = presentType;
        text += typeField(text, presentType);
    }
    // A record cut short could not undo the change: change nothing then.
    // The record is kept before the change is made.
    const bool ok = storeRecord(record, recordSize, text) && recordChange(record) &&
                    writeVariable(name, newValue, newType);
    report(handler, ok, phrase, failure, name);
    return ok;
}

bool WindowsInstaller::restoreEnvironmentVariable(const char* record, UiHandler* handler) {
    const std::string text = record ? record : "";
    size_t pos = 0;
    const std::string kind = nextField(text, pos, false);
    if (kind.compare(0, 6, "CREATE") == 0) {
        const std::string name = nextField(text, pos, true);
        const bool ok = deleteVariable(name.c_str());
        report(handler, ok, "Remove", "remove", name);
        return ok;
    }
    if (kind.compare(0, 7, "REPLACE") == 0) {
        const size_t nameAt = pos;
        const std::string name = nextField(text, pos, false);
        if (name.empty())
            return true;
        // The name's field ends at the single tab the record puts behind it.
        uint32_t type = os::REG_SZ;
        const std::string previous = typedValue(text, nameAt + name.size() + 1, &type);
        const bool ok = writeVariable(name.c_str(), previous, type);
        report(handler, ok, "Restore", "restore", name);
        return ok;
    }
    if (kind.compare(0, 3, "ADD") == 0) {
        const size_t nameAt = pos;
        const std::string name = nextField(text, pos, false);
        if (name.empty())
            return true;
        uint32_t recordedType = os::REG_SZ;
        const std::string added = typedValue(text, nameAt + name.size() + 1, &recordedType);
        std::string present;
        uint32_t type = os::REG_SZ;
        // Where the added elements are no longer there, the value is someone else's now: it is
        // left as it is and the line says the erase failed. The value keeps its type.
        // An element without a ';' of its own made the variable: when nothing else has come to
        // stand in it since, the variable goes as it came.
        const bool madeIt = !added.empty() && added.front() != ';' && added.back() != ';';
        const bool ok = readVariable(name.c_str(), present, &type) && eraseAdded(present, added) &&
                        (madeIt && present.empty() ? deleteVariable(name.c_str())
                                                   : writeVariable(name.c_str(), present, type));
        report(handler, ok, "Erase from", "erase from", name);
        return ok;
    }
    return true;
}

bool WindowsInstaller::broadcastEnvironmentChange() {
    return true;
}
