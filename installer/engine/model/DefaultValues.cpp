/*
 * Sets variable defaults from the DefValues element. The subtree's nodes are gathered in document
 * order, and each Value node with both DataType and Name is sent to a registry reader or a literal
 * reader. Both readers write straight into the VariableTable, and either one leaves the variable
 * unchanged when its source fails. A blank Name stops the walk, but the values set before it stay
 * set.
 */
#include "installer/engine/model/DefaultValues.h"

#include "installer/engine/EngineText.h"
#include "platform/os/Registry.h"

#include <string>

using engine::equalsNoCase;

namespace {

enum : int {
    kRegistryBuffer = 8192, // bytes of a registry value
    kValueLimit = 1023,     // characters of a built "value" text
};

// Matches the four hive names without regard to case. On false, hive is left unset and the caller
// returns before using it.
bool hiveByName(const char* name, os::RegistryHive& hive) {
    static const struct {
        const char* name;
        os::RegistryHive hive;
    } kHives[] = {
        {"HKEY_CLASSES_ROOT", os::RegistryHive::ClassesRoot},
        {"HKEY_CURRENT_USER", os::RegistryHive::CurrentUser},
        {"HKEY_LOCAL_MACHINE", os::RegistryHive::LocalMachine},
        {"HKEY_USERS", os::RegistryHive::Users},
    };
    for (const auto& entry : kHives) {
        if (equalsNoCase(name, entry.name)) {
            hive = entry.hive;
            return true;
        }
    }
    return false;
}

void readRegistryDefault(const XmlDocument& document, int node, const char* name,
                         VariableTable& variables) {
    const char* place = document.getAttribute(node, "RegPlace");
    const char* keyPath = document.getAttribute(node, "RegKey");
    os::RegistryHive hive;
    if (place == nullptr || keyPath == nullptr || !hiveByName(place, hive))
        return;
    std::string path = keyPath;
    // Registry key paths separate names with '\', so '/' is turned into it.
    for (char& c : path) {
        if (c == '/')
            c = '\\';
    }
    os::RegistryKey key;
    if (key.open(hive, path.c_str(), os::KEY_READ) != os::ERROR_SUCCESS)
        return;
    // The buffer is one byte larger than the size passed to queryValue, so data[size] stays in
    // bounds even for a value that fills all 8192 bytes.
    char data[kRegistryBuffer + 1] = {};
    uint32_t size = kRegistryBuffer;
    uint32_t type = os::REG_NONE;
    const uint32_t result = key.queryValue(document.nodeText(node), &type, data, &size);
    key.close();
    // Only string types are taken; any other type, or a failed query, leaves the variable as it
    // was.
    if (result != os::ERROR_SUCCESS || (type != os::REG_SZ && type != os::REG_EXPAND_SZ))
        return;
    data[size] = '\0'; // a text stored without its terminator still ends here
    variables.set(name, data);
}

bool isNameCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

void readLiteralDefault(const XmlDocument& document, int node, const char* name,
                        VariableTable& variables) {
    std::string text;
    for (const char* p = document.nodeText(node); *p != '\0';) {
        if (*p != '$') {
            text += *p++;
            continue;
        }
        const char* start = ++p;
        while (isNameCharacter(*p))
            ++p;
        char value[256];
        // The value is read into 256 bytes. A failed lookup abandons the whole element without
        // setting anything.
        if (variables.get(std::string(start, static_cast<size_t>(p - start)).c_str(), value,
                          sizeof value) < 0)
            return;
        text += value;
    }
    if (text.size() > kValueLimit)
        text.resize(kValueLimit);
    variables.set(name, text.c_str());
}

} // namespace

// An empty name also counts as blank, because the loop never runs.
bool isBlankName(const char* name) {
    for (const char* p = name; *p != '\0'; ++p) {
        if (*p != ' ' && *p != '\t')
            return false;
    }
    return true;
}

int readDefValues(XmlDocument& document, VariableTable& variables) {
    const int defValues = document.findElement("DefValues", -1);
    if (defValues < 0)
        return -1;
    std::vector<int> nodes;
    document.walkSubtree(defValues, nullptr, &nodes);
    for (int node : nodes) {
        if (!equalsNoCase(document.node(node)->name.c_str(), "Value"))
            continue;
        const char* dataType = document.getAttribute(node, "DataType");
        const char* name = document.getAttribute(node, "Name");
        if (dataType == nullptr || name == nullptr)
            continue;
        // The variables are kept for the uninstall under their names: a name of nothing but
        // blanks would be lost with every variable behind it.
        if (isBlankName(name))
            return kBlankName;
        // A DataType other than these two is ignored without error.
        if (equalsNoCase(dataType, "registry"))
            readRegistryDefault(document, node, name, variables);
        else if (equalsNoCase(dataType, "value"))
            readLiteralDefault(document, node, name, variables);
    }
    return 0;
}
