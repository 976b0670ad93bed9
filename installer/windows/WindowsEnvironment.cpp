// System environment variables in the registry: apply with an action-log record, restore from
// one.
#include "installer/windows/ChangeRecords.h"
#include "installer/windows/ReportLine.h"
#include "installer/windows/WindowsInstaller.h"

#include "platform/os/FileOps.h"
#include "platform/os/Registry.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

using winreport::report;
using winreport::storeRecord;

using changerecord::AddMode;
using changerecord::EnvKind;
using changerecord::EnvRecord;

bool isTextType(uint32_t type) {
    return type == os::REG_SZ || type == os::REG_EXPAND_SZ;
}

// Reads the variable's value whole, whatever its length and type: false when there is none.
bool readValue(const char* name, std::string& bytes, uint32_t* type) {
    os::RegistryKey key;
    if (key.open(os::RegistryHive::LocalMachine, WindowsInstaller::kEnvironmentKey, os::KEY_READ) !=
        os::ERROR_SUCCESS)
        return false;
    uint32_t size = 0;
    if (key.queryValue(name, type, nullptr, &size) != os::ERROR_SUCCESS)
        return false;
    std::vector<char> data(size + 1, '\0');
    if (key.queryValue(name, type, data.data(), &size) != os::ERROR_SUCCESS)
        return false;
    bytes.assign(data.data(), size);
    return true;
}

// A text value as its bytes hold it: the text (which may hold NUL bytes of its own) and whether
// one NUL ended it. Writing both back gives the very bytes.
struct TextValue {
    std::string text;
    bool terminated = true;

    static TextValue of(const std::string& bytes) {
        const bool terminated = !bytes.empty() && bytes.back() == '\0';
        return {bytes.substr(0, bytes.size() - (terminated ? 1 : 0)), terminated};
    }
    std::string bytes() const { return terminated ? text + '\0' : text; }
    // The text and its terminator alone, as any reader of the value sees it whole.
    bool isPlain() const { return terminated && text.find('\0') == std::string::npos; }
};

// Reads the variable whole: true when it is present (a string value).
bool readVariable(const char* name, TextValue& value, uint32_t* typeOut = nullptr) {
    std::string bytes;
    uint32_t type = 0;
    if (!readValue(name, bytes, &type) || !isTextType(type))
        return false;
    value = TextValue::of(bytes);
    if (typeOut)
        *typeOut = type;
    return true;
}

// Writes these bytes as the value, of this type.
bool writeBytes(const char* name, const std::string& bytes, uint32_t type) {
    os::RegistryKey key;
    // The system's environment key always exists; a fresh registry gets it made.
    if (key.create(os::RegistryHive::LocalMachine, WindowsInstaller::kEnvironmentKey,
                   os::KEY_WRITE | os::KEY_QUERY_VALUE) != os::ERROR_SUCCESS)
        return false;
    return key.setValue(name, type, bytes.data(), static_cast<uint32_t>(bytes.size())) ==
           os::ERROR_SUCCESS;
}

// Writes a text (with its terminator), or a value that is no text (its bytes).
bool writeVariable(const char* name, const std::string& value, uint32_t type = os::REG_SZ) {
    return writeBytes(name, isTextType(type) ? value + '\0' : value, type);
}

// Whether the variable holds a value of any type.
bool variableExists(const char* name) {
    os::RegistryKey key;
    uint32_t size = 0;
    return key.open(os::RegistryHive::LocalMachine, WindowsInstaller::kEnvironmentKey,
                    os::KEY_READ) == os::ERROR_SUCCESS &&
           key.queryValue(name, nullptr, nullptr, &size) == os::ERROR_SUCCESS;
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
        // An element holding a NUL names no folder (its text would name a shorter one).
        if (!element.empty() && element.find('\0') == std::string::npos &&
            os::isSameDirectory(compared.c_str(), element.c_str()))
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
// they stand now (another program may have added its own behind or in front of them): what was
// appended (";v") goes as its last match, what was inserted ("v;") or made the variable ("v") as
// its first. False, with the value untouched, when the elements are not there.
bool eraseAdded(std::string& value, const std::string& added, AddMode mode) {
    if (added.empty())
        return true;
    const bool appended = mode == AddMode::Append;
    std::string elementsText = added;
    if (appended && elementsText.front() == ';')
        elementsText.erase(0, 1);
    else if (mode == AddMode::Insert && elementsText.back() == ';')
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

    // Whatever the variable holds, text or not, its record carries it whole.
    std::string presentBytes;
    uint32_t presentType = os::REG_SZ;
    const bool exists = readValue(name, presentBytes, &presentType);
    const bool isPresent = exists && isTextType(presentType);
    // Every byte of a text counts, a NUL inside it too: what is added goes behind or in front
    // of all of it, and the text keeps its terminator, or the lack of one.
    const TextValue presentText = isPresent ? TextValue::of(presentBytes) : TextValue{};
    const std::string& present = presentText.text;
    // Text cannot be added to a value that is no text: it is left as it is.
    if (exists && !isPresent && mode != kEnvReplace) {
        report(handler, false, "Add to", "add to", name);
        return false;
    }
    EnvRecord change;
    change.name = name;
    // What is added to a value keeps its type; a replacing value is a plain one.
    uint32_t newType = os::REG_SZ;
    std::string newValue; // the text, or with keptEnd the bytes
    bool keptEnd = false;
    const char* phrase = "Add to";
    const char* failure = "add to";
    if (mode == kEnvReplace) {
        change.kind = exists ? EnvKind::Replace : EnvKind::Create;
        change.bytes = isPresent && !presentText.isPlain();
        change.value = isPresent && !change.bytes ? present : presentBytes;
        change.type = presentType;
        newValue = value;
        phrase = exists ? "Replace" : "Create";
        failure = exists ? "replace" : "create";
    } else if (!isPresent) {
        change.kind = EnvKind::Add;
        change.value = value;
        change.mode = AddMode::New;
        newValue = value;
    } else {
        if (isPath && listsDirectory(present, value))
            return storeRecord(record, recordSize, "NONE");
        change.kind = EnvKind::Add;
        change.type = presentType;
        if (mode == kEnvAppend) {
            change.value = std::string(";") + value;
            change.mode = AddMode::Append;
            newValue = TextValue{present + ";" + value, presentText.terminated}.bytes();
        } else {
            change.value = std::string(value) + ";";
            change.mode = AddMode::Insert;
            newValue =
                TextValue{std::string(value) + ";" + present, presentText.terminated}.bytes();
        }
        newType = presentType;
        keptEnd = true;
    }
    // A record cut short could not undo the change: change nothing then.
    // The record is kept before the change is made.
    const bool ok =
        keepRecord(record, recordSize, changerecord::envRecordText(change)) &&
        (keptEnd ? writeBytes(name, newValue, newType) : writeVariable(name, newValue, newType));
    report(handler, ok, phrase, failure, name);
    return ok;
}

bool WindowsInstaller::restoreEnvironmentVariable(const char* record, UiHandler* handler) {
    EnvRecord change;
    const bool readable = changerecord::parseEnvRecord(record ? record : "", change);
    switch (change.kind) {
    case EnvKind::None:
        return true;
    case EnvKind::Create: {
        // Already gone (an uninstall run again after its failure was mended): as it was.
        if (readable && !variableExists(change.name.c_str()))
            return true;
        const bool ok = readable && deleteVariable(change.name.c_str());
        report(handler, ok, "Remove", "remove", change.name);
        return ok;
    }
    case EnvKind::Replace: {
        if (readable && change.name.empty())
            return true;
        const bool ok =
            readable &&
            (change.bytes ? writeBytes(change.name.c_str(), change.value, change.type)
                          : writeVariable(change.name.c_str(), change.value, change.type));
        report(handler, ok, "Restore", "restore", change.name);
        return ok;
    }
    case EnvKind::Add:
        break;
    }
    if (readable && change.name.empty())
        return true;
    TextValue present;
    uint32_t type = os::REG_SZ;
    // Where the variable or the added elements are no longer there, nothing of the
    // installation is left in it (an uninstall run again, or the user's own change): the value
    // stays as it is, which is no failure. The value keeps its type.
    // An element that made the variable goes with it when nothing else has come to stand in it
    // since.
    if (readable && !variableExists(change.name.c_str()))
        return true;
    if (readable && readVariable(change.name.c_str(), present, &type)) {
        std::string erased = present.text;
        if (!eraseAdded(erased, change.value, change.mode))
            return true;
    }
    const bool ok = readable && readVariable(change.name.c_str(), present, &type) &&
                    eraseAdded(present.text, change.value, change.mode) &&
                    (change.mode == AddMode::New && present.text.empty()
                         ? deleteVariable(change.name.c_str())
                         : writeBytes(change.name.c_str(), present.bytes(), type));
    report(handler, ok, "Erase from", "erase from", change.name);
    return ok;
}

bool WindowsInstaller::broadcastEnvironmentChange() {
    return true;
}
