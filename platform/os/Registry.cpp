/*
 * Implements RegistryKey over the single store file. A handle is only a hive, a list of names and
 * access bits; each call loads the whole tree afresh and finds the key by that path. Changes go
 * through registry::update, which hands a lambda the loaded tree and writes it back when the
 * lambda answers ERROR_SUCCESS; reads call registry::load. Every open and create overload closes
 * the handle and then calls openAt, which sets the fields only after the key is found or made, so
 * a failed open leaves the key closed.
 */
#include "platform/os/Registry.h"

#include "platform/os/RegistryStore.h"

#include <cstring>

namespace os {

namespace {

// The names of a '\'-separated path, empty names passed over. False when a name is too long or
// the key would lie too deep.
bool splitKeyPath(const char* subKey, const std::vector<std::string>& base,
                  std::vector<std::string>& out) {
    // The result starts as the base path, so subKey extends the parent's names: for base {"Soft"}
    // and subKey "\A\\B\", the empty names are skipped and out becomes {"Soft", "A", "B"}.
    out = base;
    std::string name;
    for (const char* p = subKey ? subKey : "";; ++p) {
        if (*p == '\\' || *p == '\0') {
            if (!name.empty()) {
                if (name.size() > registry::kMaxKeyNameLength)
                    return false;
                out.push_back(name);
                name.clear();
            }
            if (*p == '\0')
                break;
        } else {
            name += *p;
        }
    }
    // The depth counts the base names too, so a path accepted below a hive's root can be refused
    // below a deep parent.
    return out.size() <= registry::kMaxDepth;
}

const std::vector<RegistryValueData> kNoValues;

std::string valueName(const char* name) {
    return name ? name : "";
}

} // namespace

uint32_t RegistryKey::openAt(RegistryHive hive, const std::vector<std::string>& base,
                             const char* subKey, uint32_t access, bool createMissing,
                             const std::vector<RegistryValueData>* values) {
    const int hiveIndex = static_cast<int>(hive);
    std::vector<std::string> path;
    if (hiveIndex < 0 || hiveIndex >= kRegistryHiveCount || !splitKeyPath(subKey, base, path))
        return ERROR_INVALID_PARAMETER;
    uint32_t code;
    if (createMissing) {
        // Walks the path inside one store update, adding each missing name as a new empty key in
        // the caller's case; an existing key keeps its first-written case, because findSubkey
        // matches without regard to case.
        code = registry::update([&](registry::Tree& tree) -> uint32_t {
            registry::Key* key = &tree.hives[hiveIndex];
            for (const std::string& name : path) {
                registry::Key* sub = key->findSubkey(name);
                if (sub == nullptr) {
                    key->subkeys.push_back(std::make_unique<registry::Key>());
                    sub = key->subkeys.back().get();
                    sub->name = name;
                }
                key = sub;
            }
            // Values are written in the same update as the keys; a same-named value gets its type
            // and data replaced in place, so its position and stored name stay.
            for (const RegistryValueData& value : values ? *values : kNoValues) {
                if (registry::Value* existing = key->findValue(value.name)) {
                    existing->type = value.type;
                    existing->data = value.data;
                } else {
                    key->values.push_back(registry::Value{value.name, value.type, value.data});
                }
            }
            return ERROR_SUCCESS;
        });
    } else {
        // Opening without creating only reads: a missing key gives ERROR_FILE_NOT_FOUND, and an
        // error from load (such as ERROR_BADDB) passes through unchanged.
        registry::Tree tree;
        code = registry::load(tree);
        if (code == ERROR_SUCCESS && registry::findKey(tree, hive, path) == nullptr)
            code = ERROR_FILE_NOT_FOUND;
    }
    if (code != ERROR_SUCCESS)
        return code;
    hive_ = hive;
    path_ = std::move(path);
    access_ = access;
    open_ = true;
    return ERROR_SUCCESS;
}

uint32_t RegistryKey::open(RegistryHive hive, const char* subKey, uint32_t access) {
    close();
    return openAt(hive, {}, subKey, access, false);
}

uint32_t RegistryKey::open(const RegistryKey& parent, const char* subKey, uint32_t access) {
    if (!parent.open_)
        return ERROR_INVALID_HANDLE;
    // Both fields are copied before close, which clears path_; without the copy, reopening a key
    // relative to itself would lose its base.
    const RegistryHive hive = parent.hive_;
    const std::vector<std::string> base = parent.path_; // parent may be this key
    close();
    return openAt(hive, base, subKey, access, false);
}

uint32_t RegistryKey::create(RegistryHive hive, const char* subKey, uint32_t access) {
    close();
    return openAt(hive, {}, subKey, access, true);
}

uint32_t RegistryKey::create(const RegistryKey& parent, const char* subKey, uint32_t access) {
    if (!parent.open_)
        return ERROR_INVALID_HANDLE;
    // Only this overload checks the parent's rights; the new handle still gets whatever access is
    // asked for, not the parent's.
    if ((parent.access_ & KEY_CREATE_SUB_KEY) == 0)
        return ERROR_ACCESS_DENIED;
    const RegistryHive hive = parent.hive_;
    const std::vector<std::string> base = parent.path_;
    close();
    return openAt(hive, base, subKey, access, true);
}

uint32_t RegistryKey::createWithValues(RegistryHive hive, const char* subKey, uint32_t access,
                                       const std::vector<RegistryValueData>& values) {
    close();
    return openAt(hive, {}, subKey, access, true, &values);
}

void RegistryKey::close() {
    open_ = false;
    path_.clear();
    access_ = 0;
}

uint32_t RegistryKey::queryValue(const char* name, uint32_t* type, void* data,
                                 uint32_t* size) const {
    if (!open_)
        return ERROR_INVALID_HANDLE;
    if ((access_ & KEY_QUERY_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    if (data != nullptr && size == nullptr)
        return ERROR_INVALID_PARAMETER;
    registry::Tree tree;
    const uint32_t code = registry::load(tree);
    if (code != ERROR_SUCCESS)
        return code;
    registry::Key* key = registry::findKey(tree, hive_, path_);
    if (key == nullptr)
        return ERROR_KEY_DELETED;
    const registry::Value* value = key->findValue(valueName(name));
    if (value == nullptr)
        return ERROR_FILE_NOT_FOUND;
    // A value too large for a 32-bit size is reported as ERROR_BADDB rather than truncated into
    // *size.
    if (value->data.size() > 0xFFFFFFFFu)
        return ERROR_BADDB;
    const uint32_t needed = static_cast<uint32_t>(value->data.size());
    if (type != nullptr)
        *type = value->type;
    // Too small a buffer copies nothing but still reports the needed size and the type, so the
    // caller can size a buffer and call again; with data null only size and type come back.
    if (data != nullptr && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (data != nullptr && needed > 0)
        std::memcpy(data, value->data.data(), needed);
    if (size != nullptr)
        *size = needed;
    return ERROR_SUCCESS;
}

uint32_t RegistryKey::setValue(const char* name, uint32_t type, const void* data,
                               uint32_t size) const {
    if (!open_)
        return ERROR_INVALID_HANDLE;
    if ((access_ & KEY_SET_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    if (data == nullptr && size > 0)
        return ERROR_INVALID_PARAMETER;
    // The bytes are copied before the update; size 0 stores empty data even when data is null.
    const std::string bytes = size > 0 ? std::string(static_cast<const char*>(data), size) : "";
    const std::string valueText = valueName(name);
    return registry::update([&](registry::Tree& tree) -> uint32_t {
        registry::Key* key = registry::findKey(tree, hive_, path_);
        if (key == nullptr)
            return ERROR_KEY_DELETED;
        if (registry::Value* value = key->findValue(valueText)) {
            value->type = type;
            value->data = bytes;
        } else {
            key->values.push_back(registry::Value{valueText, type, bytes});
        }
        return ERROR_SUCCESS;
    });
}

uint32_t RegistryKey::setString(const char* name, const char* text, uint32_t type) const {
    const char* value = text ? text : "";
    // The size counts the terminating NUL: "ab" is stored as 3 bytes, and a null text as a single
    // NUL byte.
    return setValue(name, type, value, static_cast<uint32_t>(std::strlen(value) + 1));
}

uint32_t RegistryKey::deleteValue(const char* name) const {
    if (!open_)
        return ERROR_INVALID_HANDLE;
    if ((access_ & KEY_SET_VALUE) == 0)
        return ERROR_ACCESS_DENIED;
    const std::string valueText = valueName(name);
    return registry::update([&](registry::Tree& tree) -> uint32_t {
        registry::Key* key = registry::findKey(tree, hive_, path_);
        if (key == nullptr)
            return ERROR_KEY_DELETED;
        for (auto it = key->values.begin(); it != key->values.end(); ++it) {
            if (registry::sameName(it->name, valueText)) {
                key->values.erase(it);
                return ERROR_SUCCESS;
            }
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

uint32_t RegistryKey::deleteSubKey(const char* subKey) const {
    return removeSubKey(subKey, false);
}

uint32_t RegistryKey::deleteEmptySubKey(const char* subKey) const {
    return removeSubKey(subKey, true);
}

uint32_t RegistryKey::removeSubKey(const char* subKey, bool onlyEmpty) const {
    if (!open_)
        return ERROR_INVALID_HANDLE;
    std::vector<std::string> path;
    if (!splitKeyPath(subKey, path_, path))
        return ERROR_INVALID_PARAMETER;
    // The key itself (an empty path) is not one of its subkeys.
    if (path.size() == path_.size())
        return ERROR_INVALID_PARAMETER;
    return registry::update([&](registry::Tree& tree) -> uint32_t {
        // The subkey's parent is the full path minus its last name; path is longer than path_, so
        // that parent is this key or one below it.
        const std::vector<std::string> parentPath(path.begin(), path.end() - 1);
        registry::Key* parent = registry::findKey(tree, hive_, parentPath);
        // The open key is checked first, so a handle whose key is gone reports ERROR_KEY_DELETED
        // even when the parent path is missing too.
        if (registry::findKey(tree, hive_, path_) == nullptr)
            return ERROR_KEY_DELETED;
        if (parent == nullptr)
            return ERROR_FILE_NOT_FOUND;
        for (auto it = parent->subkeys.begin(); it != parent->subkeys.end(); ++it) {
            if (registry::sameName((*it)->name, path.back())) {
                // Subkeys block both kinds of removal; values block only deleteEmptySubKey, while
                // deleteSubKey drops them with the key.
                if (!(*it)->subkeys.empty() || (onlyEmpty && !(*it)->values.empty()))
                    return ERROR_ACCESS_DENIED;
                parent->subkeys.erase(it);
                return ERROR_SUCCESS;
            }
        }
        return ERROR_FILE_NOT_FOUND;
    });
}

} // namespace os
