#pragma once
// The file behind the registry stand-in: the whole tree of the four hives in one text file,
// "registry.dat" in the registry's root folder. The root folder is named by the environment
// variable QK_REGISTRY_ROOT (read at every use, so tests and processes can each choose their
// own); without it, $HOME/.quonkit/registry.
//
// Every operation reads the file afresh, so a key written by one process is seen by the next
// one that opens it. Changes are made under an exclusive lock on the root folder (no lock file
// is made): the file is read, changed in memory, written to a temporary file and renamed over the
// old one, so a reader sees either the old or the new file, never a half-written one; the new
// file has the old one's mode and owner (a first store gets 0644), and both it and the rename
// are on the device before the change counts as made. A store
// file that cannot be understood is never overwritten: every operation then fails with
// ERROR_BADDB and the file stays as it was.
//
// File layout, one record per line ending in LF:
//   QKREGISTRY 1                           first line
//   K <tab> hive <tab> key path            a key ("HKEY_LOCAL_MACHINE", "Software\Quon")
//   V <tab> type <tab> name <tab> data     a value of the key named on the last K line
// Names, paths and data escape '%', tab, CR, LF and the other control bytes as %XX (two hex
// digits); every other byte stands for itself. Key paths use '\' between names. Parents of a
// key need no line of their own.
#include "platform/os/Registry.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace os {
namespace registry {

// The system refuses keys nested deeper than this; the limit also bounds every recursion over
// the tree.
inline constexpr size_t kMaxDepth = 512;
inline constexpr size_t kMaxKeyNameLength = 255;

struct Value {
    std::string name; // as first written; compared without regard to ASCII case
    uint32_t type = 0;
    std::string data; // the bytes as written (strings with their terminator)
};

struct Key {
    std::string name; // as first written; compared without regard to ASCII case
    std::vector<Value> values;
    std::vector<std::unique_ptr<Key>> subkeys;

    Key* findSubkey(const std::string& subName) const;
    Value* findValue(const std::string& valueName);
};

// The four hive roots.
struct Tree {
    Key hives[kRegistryHiveCount];
};

// True when both names are equal without regard to ASCII case.
bool sameName(const std::string& a, const std::string& b);

// The key at `path` below the hive's root (an empty path is the root itself), or null.
Key* findKey(Tree& tree, RegistryHive hive, const std::vector<std::string>& path);

// The store file's text for a tree, and the tree for a text (false when the text is not a
// store file).
std::string serialize(const Tree& tree);
bool parse(const std::string& text, Tree& tree);

// Reads the store into `tree` (an empty tree when there is no file yet). ERROR_SUCCESS or the
// error code: ERROR_BADDB for a file that cannot be understood, ERROR_ACCESS_DENIED for a store
// that may not be trusted (see checkTrusted): it gives no values at all, and is not written.
uint32_t load(Tree& tree);

// Runs `change` on the stored tree under the store's lock; when it answers ERROR_SUCCESS the
// changed tree is written back. Answers change's result, or the error that kept the store
// from being read or written (the store is then unchanged).
uint32_t update(const std::function<uint32_t(Tree&)>& change);

// The folder that holds the store.
std::string rootFolder();

// Whether the store may be trusted (its values read, a command read from it run): the root
// folder and the store file (when they exist) belong to this user or to root, and neither
// group nor others can write them; the file is a regular file, not a link. Judged on the
// objects opened. ERROR_SUCCESS, or ERROR_ACCESS_DENIED with `problem` naming the file and the
// reason ("<path> belongs to another user", "<path> can be written by other users", "<path>
// is a symbolic link", "<path> is not a regular file"), or the error that kept it from being
// opened.
uint32_t checkTrusted(std::string& problem);

// A lock on one name (a product's) that every process using this store sees, wherever the rest
// of its state lives: one byte, chosen by a hash of the name, of the file "names.lock" beside
// the store (made when the store is first written or the first lock is asked for, readable and
// writable by its owner only; it never holds data). Held while the object lives and let go when
// the process ends, however it ends. Two names may share a byte: they then wait for each other.
class NameLock {
public:
    NameLock() = default;
    ~NameLock();
    NameLock(const NameLock&) = delete;
    NameLock& operator=(const NameLock&) = delete;

    // Takes the lock without waiting: ERROR_SUCCESS; ERROR_SHARING_VIOLATION while another
    // process holds it; another error when the lock file cannot be had (it is refused when it
    // is a link, or belongs to another user, or others can write it).
    uint32_t tryLock(const std::string& name);
    void release();

private:
    int fd_ = -1;
};

} // namespace registry
} // namespace os
