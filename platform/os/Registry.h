#pragma once
// The registry: four hives of keys, each key holding named, typed values and subkeys. Key and
// value names compare without regard to ASCII case and keep the case they were first written
// in; the value with the empty name is the key's default value. Key paths separate names with
// '\'; empty names (a leading, trailing or doubled '\') are passed over. A key name holds at
// most 255 characters.
//
// The whole registry lives in one file (platform/os/RegistryStore.h says where and how); every
// call reads it afresh and every change rewrites it, so other processes see changes at once.
// Key names are never used as file-system paths.
//
// Calls answer ERROR_SUCCESS or an error code, as the system's registry functions do; they do
// not touch the thread's last error.
#include "platform/os/LastError.h"

#include <cstdint>
#include <string>
#include <vector>

namespace os {

enum class RegistryHive : int {
    ClassesRoot = 0,  // HKEY_CLASSES_ROOT
    CurrentUser = 1,  // HKEY_CURRENT_USER
    LocalMachine = 2, // HKEY_LOCAL_MACHINE
    Users = 3,        // HKEY_USERS
};
inline constexpr int kRegistryHiveCount = 4;

// Error codes of the registry beyond those of platform/os/LastError.h.
enum : uint32_t {
    ERROR_MORE_DATA = 234,    // the caller's buffer is too small; its needed size is reported
    ERROR_BADDB = 1009,       // the store file cannot be understood (it is left as it is)
    ERROR_KEY_DELETED = 1018, // the open key was deleted since it was opened
};

// Value types.
enum : uint32_t {
    REG_NONE = 0,
    REG_SZ = 1,        // a text with its terminating NUL
    REG_EXPAND_SZ = 2, // the same, holding %NAME% references (not expanded here)
    REG_BINARY = 3,
    REG_DWORD = 4, // 32-bit little-endian
};

// Access rights of an open key.
enum : uint32_t {
    KEY_QUERY_VALUE = 0x0001,
    KEY_SET_VALUE = 0x0002,
    KEY_CREATE_SUB_KEY = 0x0004,
    KEY_READ = 0x20019,  // query values
    KEY_WRITE = 0x20006, // set values, create subkeys
    KEY_ALL_ACCESS = 0xF003F,
};

// A value written with RegistryKey::createWithValues: its name, type and bytes (a text with its
// terminating NUL).
struct RegistryValueData {
    std::string name;
    uint32_t type = REG_SZ;
    std::string data;
};

// An open key: the hive and the path it was opened by, and its access rights. Every call finds
// the key again in the store; ERROR_KEY_DELETED when it is gone.
class RegistryKey {
public:
    RegistryKey() = default;

    // Opens an existing key below the hive's root (an empty path opens the root itself).
    // ERROR_FILE_NOT_FOUND when the key does not exist.
    uint32_t open(RegistryHive hive, const char* subKey, uint32_t access);
    // Opens an existing key below this open key.
    uint32_t open(const RegistryKey& parent, const char* subKey, uint32_t access);
    // Opens the key, creating it and every missing parent first.
    uint32_t create(RegistryHive hive, const char* subKey, uint32_t access);
    // The same below an open key, which needs KEY_CREATE_SUB_KEY.
    uint32_t create(const RegistryKey& parent, const char* subKey, uint32_t access);
    // Opens the key like create and writes the values (replacing ones of the same names) in the
    // same change of the store: another process, or the next one after a crash, sees either
    // none of it or the key with all its values.
    uint32_t createWithValues(RegistryHive hive, const char* subKey, uint32_t access,
                              const std::vector<RegistryValueData>& values);
    void close();
    bool isOpen() const { return open_; }

    // Reads a value (null or "" names the default value); needs KEY_QUERY_VALUE. `type` and
    // `data` may be null. On entry *size is the buffer's size; on return it is the value's
    // size. ERROR_MORE_DATA (nothing copied) when data is given and the buffer is too small;
    // ERROR_FILE_NOT_FOUND when the value does not exist.
    uint32_t queryValue(const char* name, uint32_t* type, void* data, uint32_t* size) const;
    // Writes a value, replacing one of the same name; needs KEY_SET_VALUE.
    uint32_t setValue(const char* name, uint32_t type, const void* data, uint32_t size) const;
    // Writes a text value with its terminating NUL (type REG_SZ or REG_EXPAND_SZ).
    uint32_t setString(const char* name, const char* text, uint32_t type = REG_SZ) const;
    // Removes a value; needs KEY_SET_VALUE. ERROR_FILE_NOT_FOUND when it does not exist.
    uint32_t deleteValue(const char* name) const;
    // Removes the subkey (with its values) named by the path below this key. A key that has
    // subkeys of its own is refused with ERROR_ACCESS_DENIED; ERROR_FILE_NOT_FOUND when missing.
    uint32_t deleteSubKey(const char* subKey) const;
    // The same for a subkey that holds neither values nor subkeys; ERROR_ACCESS_DENIED (and
    // nothing changed) for any other, checked and removed in one change of the store.
    uint32_t deleteEmptySubKey(const char* subKey) const;

private:
    uint32_t removeSubKey(const char* subKey, bool onlyEmpty) const;
    uint32_t openAt(RegistryHive hive, const std::vector<std::string>& base, const char* subKey,
                    uint32_t access, bool createMissing,
                    const std::vector<RegistryValueData>* values = nullptr);

    RegistryHive hive_ = RegistryHive::LocalMachine;
    std::vector<std::string> path_; // the key names below the hive's root
    uint32_t access_ = 0;
    bool open_ = false;
};

} // namespace os
