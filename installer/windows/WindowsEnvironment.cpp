// System environment variables in the registry: apply with an action-log record, restore from
// one.
#include "installer/windows/ReportLine.h"
#include "installer/windows/WindowsInstaller.h"

#include "platform/os/FileOps.h"
#include "platform/os/Registry.h"

#include <cstring>
#include <vector>

namespace {

using winreport::nextField;
using winreport::report;
using winreport::storeRecord;

// Reads the variable whole, whatever its length: true when it is present (a string value).
bool readVariable(const char* name, std::string& value) {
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
    return true;
}

bool writeVariable(const char* name, const std::string& value) {
    os::RegistryKey key;
    // The system's environment key always exists; a fresh registry gets it made.
    if (key.create(os::RegistryHive::LocalMachine, WindowsInstaller::kEnvironmentKey,
                   os::KEY_WRITE | os::KEY_QUERY_VALUE) != os::ERROR_SUCCESS)
        return false;
    return key.setString(name, value.c_str(), os::REG_SZ) == os::ERROR_SUCCESS;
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

bool startsWith(const std::string& text, const std::string& start) {
    return text.compare(0, start.size(), start) == 0;
}

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Takes the text an ADD record added out of the value, at the place it was added and only as
// whole ';'-separated elements: ";v" was appended (the value's last elements), "v;" inserted (its
// first), "v" alone made a new variable (the value itself, or its first elements when more was
// appended since). False, with the value untouched, when the elements are no longer there.
bool eraseAdded(std::string& value, const std::string& added) {
    if (added.empty())
        return true;
    if (added.front() == ';') {
        const std::string elements = added.substr(1);
        if (endsWith(value, added))
            value.erase(value.size() - added.size());
        else if (value == elements)
            value.clear();
        else
            return false;
        return true;
    }
    if (added.back() == ';') {
        const std::string elements = added.substr(0, added.size() - 1);
        if (startsWith(value, added))
            value.erase(0, added.size());
        else if (value == elements)
            value.clear();
        else
            return false;
        return true;
    }
    if (value == added)
        value.clear();
    else if (startsWith(value, added + ";"))
        value.erase(0, added.size() + 1);
    else
        return false;
    return true;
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
    const bool isPresent = readVariable(name, present);
    std::string text;
    std::string newValue;
    const char* phrase = "Add to";
    const char* failure = "add to";
    if (mode == kEnvReplace) {
        text = isPresent ? std::string("REPLACE\t") + name + "\t" + present
                         : std::string("CREATE\t") + name;
        newValue = value;
        phrase = isPresent ? "Replace" : "Create";
        failure = isPresent ? "replace" : "create";
    } else if (!isPresent) {
        text = std::string("ADD\t") + name + "\t" + value;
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
    }
    // A record cut short could not undo the change: change nothing then.
    // The record is kept before the change is made.
    const bool ok = storeRecord(record, recordSize, text) && recordChange(record) &&
                    writeVariable(name, newValue);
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
        const std::string name = nextField(text, pos, false);
        if (name.empty())
            return true;
        const std::string previous = nextField(text, pos, true);
        const bool ok = writeVariable(name.c_str(), previous);
        report(handler, ok, "Restore", "restore", name);
        return ok;
    }
    if (kind.compare(0, 3, "ADD") == 0) {
        const std::string name = nextField(text, pos, false);
        if (name.empty())
            return true;
        const std::string added = nextField(text, pos, true);
        std::string present;
        // Where the added elements are no longer in their place, the value is someone else's
        // now: it is left as it is and the line says the erase failed.
        const bool ok = readVariable(name.c_str(), present) && eraseAdded(present, added) &&
                        writeVariable(name.c_str(), present);
        report(handler, ok, "Erase from", "erase from", name);
        return ok;
    }
    return true;
}

bool WindowsInstaller::broadcastEnvironmentChange() {
    return true;
}
