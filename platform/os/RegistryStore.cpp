/*
 * Keeps the whole registry in one text file: a header line, then for each key a K line (hive name
 * and '\'-joined path) followed by its V lines (type, name, data), with control bytes and '%'
 * written as %XX. load opens the store only after checking that its folder and file belong to this
 * user or root and cannot be written by others, then parses it into a Tree. update holds an
 * exclusive flock on the folder while it loads, applies a change and writes the result through a
 * StagedFile. NameLock gives per-name exclusion through one-byte locks in a lock file beside the
 * store.
 */
#include "platform/os/RegistryStore.h"

#include "platform/os/NamedFiles.h"
#include "platform/os/StagedFile.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>

namespace os::registry {

namespace {

// parse refuses any file whose first line is not exactly this, so the whole store then reads as
// ERROR_BADDB.
constexpr const char* kHeader = "QKREGISTRY 1";
constexpr const char* kStoreName = "registry.dat";
constexpr const char* kLockName = "names.lock";
// Indexed by the RegistryHive value, so this order must match the enum's numbers.
constexpr const char* kHiveNames[kRegistryHiveCount] = {
    "HKEY_CLASSES_ROOT",
    "HKEY_CURRENT_USER",
    "HKEY_LOCAL_MACHINE",
    "HKEY_USERS",
};

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// Tab and newline are among the escaped bytes, so an escaped field never holds the separators of a
// K or V line.
bool mustEscape(unsigned char c) {
    return c < 0x20 || c == 0x7F || c == '%';
}

// Each escaped byte becomes '%' and two upper-case hex digits: a tab becomes "%09" and '%' itself
// "%25".
void appendEscaped(std::string& out, const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : text) {
        if (mustEscape(c)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool unescape(const std::string& field, std::string& out) {
    out.clear();
    for (size_t i = 0; i < field.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(field[i]);
        if (c == '%') {
            // Two digits must follow: for "%4" i+2 equals the size and the field is refused, while
            // "%41" decodes to 'A'.
            if (i + 2 >= field.size())
                return false;
            const int hi = hexDigit(field[i + 1]);
            const int lo = hexDigit(field[i + 2]);
            if (hi < 0 || lo < 0)
                return false;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (mustEscape(c)) {
            return false;
        } else {
            out += static_cast<char>(c);
        }
    }
    return true;
}

// Always yields at least one part: an empty text gives {""} and "a\t\tb" gives {"a", "", "b"}, so
// fields[0] in parse always exists.
std::vector<std::string> splitAt(const std::string& text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t at = text.find(separator, start);
        if (at == std::string::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + 1;
    }
}

bool parseType(const std::string& text, uint32_t& type) {
    // At most ten digits keep the uint64_t sum from overflowing; "4294967296" passes the length
    // test but fails the range test.
    if (text.empty() || text.size() > 10)
        return false;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + static_cast<uint64_t>(c - '0');
    }
    if (value > 0xFFFFFFFFu)
        return false;
    type = static_cast<uint32_t>(value);
    return true;
}

Key* findOrAddSubkey(Key& parent, const std::string& name) {
    if (Key* found = parent.findSubkey(name))
        return found;
    parent.subkeys.push_back(std::make_unique<Key>());
    parent.subkeys.back()->name = name;
    return parent.subkeys.back().get();
}

// Intermediate keys without values get no line, since the paths of their descendants recreate
// them; a hive's root writes a line, with an empty path, only when it has values.
void writeKey(std::string& out, const char* hive, const std::string& path, const Key& key) {
    // A key with values needs its line; so does a leaf, which would otherwise be lost.
    if (!key.values.empty() || (key.subkeys.empty() && !path.empty())) {
        out += "K\t";
        out += hive;
        out += '\t';
        appendEscaped(out, path);
        out += '\n';
        for (const Value& value : key.values) {
            out += "V\t";
            out += std::to_string(value.type);
            out += '\t';
            appendEscaped(out, value.name);
            out += '\t';
            appendEscaped(out, value.data);
            out += '\n';
        }
    }
    // Names cannot contain '\', since both splitKeyPath and parse split on it, so parse can undo
    // this joining.
    for (const auto& sub : key.subkeys)
        writeKey(out, hive, path.empty() ? sub->name : path + "\\" + sub->name, *sub);
}

std::string storePath(const std::string& root, const char* name) {
    return root + "/" + name;
}

// Reads the open file whole.
uint32_t readWholeFile(int fd, std::string& out) {
    out.clear();
    char buffer[65536];
    for (;;) {
        const long n = readSome(fd, buffer, sizeof buffer);
        if (n < 0)
            return errorFromErrno(errno);
        if (n == 0)
            return ERROR_SUCCESS;
        out.append(buffer, static_cast<size_t>(n));
    }
}

// Holds the store's folder locked for the life of the object. The folder itself is locked, so
// no lock file is left behind.
class StoreLock {
public:
    // The folder itself is opened read-only and locked; flock waits for any other holder, and both
    // calls are retried after a signal interruption.
    explicit StoreLock(const std::string& folder) {
        do {
            fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        } while (fd_ < 0 && errno == EINTR);
        if (fd_ < 0) {
            error_ = errorFromErrno(errno);
            return;
        }
        int rc;
        do {
            rc = ::flock(fd_, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        // On failure the error is kept, and the destructor still closes the descriptor if it was
        // opened.
        if (rc != 0)
            error_ = errorFromErrno(errno);
    }
    ~StoreLock() {
        if (fd_ >= 0) {
            ::flock(fd_, LOCK_UN);
            ::close(fd_);
        }
    }
    StoreLock(const StoreLock&) = delete;
    StoreLock& operator=(const StoreLock&) = delete;
    uint32_t error() const { return error_; }

private:
    int fd_ = -1;
    uint32_t error_ = ERROR_SUCCESS;
};

// Opens (making it when missing) the names' lock file beside the store, never through a link,
// and only when it is this user's alone: the descriptor, or -1 with errno set.
int openLockFile(const std::string& root) {
    Folder folder;
    if (!folder.open(root))
        return -1;
    const int fd = folder.openFile(kLockName, O_RDWR | O_CREAT, 0600);
    if (fd < 0)
        return -1;
    const Facts facts = factsOf(fd);
    // A lock file that is not a regular file, belongs to another user, or can be written by group
    // or others is closed and refused with EACCES.
    if (!facts.isRegular || facts.owner != myUser() || (facts.mode & 022) != 0) {
        closeDescriptor(fd);
        errno = EACCES;
        return -1;
    }
    return fd;
}

// Why a store file or folder may not be trusted, or empty when it may.
std::string distrust(const std::string& path, const Facts& facts) {
    // Files owned by root are accepted as well as the user's own.
    if (!facts.ownedByMe() && facts.owner != 0)
        return path + " belongs to another user";
    if (facts.sharedForWriting())
        return path + " can be written by other users";
    return {};
}

// Opens the store for reading, judging its folder and its file by the very objects opened: a
// store that another user owns or that others can write gives nothing, not even a value that
// steers the next step. ERROR_SUCCESS with the file's descriptor in `fd` (-1 when there is no
// store yet), ERROR_ACCESS_DENIED with `problem` naming the file and the reason, or the error
// that kept it from being opened.
uint32_t openStore(const std::string& root, int& fd, std::string& problem) {
    fd = -1;
    problem.clear();
    Folder folder;
    // A root path that does not exist (ENOENT or ENOTDIR) means there is no store yet: success
    // with fd left at -1.
    if (!folder.open(root))
        return errno == ENOENT || errno == ENOTDIR ? static_cast<uint32_t>(ERROR_SUCCESS)
                                                   : errorFromErrno(errno);
    problem = distrust(root, folder.facts());
    if (!problem.empty())
        return ERROR_ACCESS_DENIED;
    const std::string file = storePath(root, kStoreName);
    // O_NONBLOCK keeps the open from waiting when the name is a FIFO; such a file is then refused
    // by the regular-file check.
    fd = folder.openFile(kStoreName, O_RDONLY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return ERROR_SUCCESS;
        // ELOOP is taken to mean the name is a symbolic link, reported as access denied with that
        // reason.
        if (errno == ELOOP)
            problem = file + " is a symbolic link";
        return errno == ELOOP ? static_cast<uint32_t>(ERROR_ACCESS_DENIED) : errorFromErrno(errno);
    }
    const Facts facts = factsOf(fd);
    problem = facts.isRegular ? distrust(file, facts) : file + " is not a regular file";
    if (!problem.empty()) {
        ::close(fd);
        fd = -1;
        return ERROR_ACCESS_DENIED;
    }
    return ERROR_SUCCESS;
}

} // namespace

// Only ASCII letters fold; every other byte, including those of UTF-8 names, must match exactly.
bool sameName(const std::string& a, const std::string& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    }
    return true;
}

Key* Key::findSubkey(const std::string& subName) const {
    for (const auto& sub : subkeys) {
        if (sameName(sub->name, subName))
            return sub.get();
    }
    return nullptr;
}

Value* Key::findValue(const std::string& valueName) {
    for (Value& value : values) {
        if (sameName(value.name, valueName))
            return &value;
    }
    return nullptr;
}

// An empty path yields the hive's root key; any missing name gives null.
Key* findKey(Tree& tree, RegistryHive hive, const std::vector<std::string>& path) {
    const int index = static_cast<int>(hive);
    if (index < 0 || index >= kRegistryHiveCount)
        return nullptr;
    Key* key = &tree.hives[index];
    for (const std::string& name : path) {
        key = key->findSubkey(name);
        if (key == nullptr)
            return nullptr;
    }
    return key;
}

std::string serialize(const Tree& tree) {
    std::string out = kHeader;
    out += '\n';
    for (int h = 0; h < kRegistryHiveCount; ++h)
        writeKey(out, kHiveNames[h], "", tree.hives[h]);
    return out;
}

bool parse(const std::string& text, Tree& tree) {
    // The tree is emptied first, so a parse that fails partway leaves only what was read so far,
    // and load answers ERROR_BADDB.
    for (Key& hive : tree.hives) {
        hive.values.clear();
        hive.subkeys.clear();
    }
    std::vector<std::string> lines = splitAt(text, '\n');
    if (lines.empty() || lines[0] != kHeader)
        return false;
    Key* current = nullptr;
    std::string name;
    std::string data;
    for (size_t i = 1; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.empty())
            continue;
        std::vector<std::string> fields = splitAt(line, '\t');
        // A K line makes its key current, creating each missing name; a repeated K line for the
        // same path reaches the same key, so their values merge.
        if (fields[0] == "K" && fields.size() == 3) {
            int hive = -1;
            for (int h = 0; h < kRegistryHiveCount; ++h) {
                if (fields[1] == kHiveNames[h])
                    hive = h;
            }
            std::string path;
            if (hive < 0 || !unescape(fields[2], path))
                return false;
            current = &tree.hives[hive];
            if (path.empty())
                continue;
            std::vector<std::string> names = splitAt(path, '\\');
            if (names.size() > kMaxDepth)
                return false;
            for (const std::string& keyName : names) {
                if (keyName.empty() || keyName.size() > kMaxKeyNameLength)
                    return false;
                current = findOrAddSubkey(*current, keyName);
            }
        } else if (fields[0] == "V" && fields.size() == 4 && current != nullptr) {
            uint32_t type = 0;
            if (!parseType(fields[1], type) || !unescape(fields[2], name) ||
                !unescape(fields[3], data))
                return false;
            // A value name repeated in the file overwrites the earlier one's type and data, so the
            // last line wins.
            if (Value* existing = current->findValue(name)) {
                existing->type = type;
                existing->data = data;
            } else {
                current->values.push_back(Value{name, type, data});
            }
        } else {
            return false;
        }
    }
    return true;
}

// QK_REGISTRY_ROOT overrides the location; otherwise a folder under HOME is used, and with neither
// set the empty result makes callers answer ERROR_PATH_NOT_FOUND.
std::string rootFolder() {
    const char* root = std::getenv("QK_REGISTRY_ROOT");
    if (root != nullptr && *root != '\0')
        return root;
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0')
        return std::string(home) + "/.quonkit/registry";
    return std::string();
}

uint32_t load(Tree& tree) {
    const std::string root = rootFolder();
    if (root.empty())
        return ERROR_PATH_NOT_FOUND;
    int fd = -1;
    std::string problem;
    uint32_t code = openStore(root, fd, problem);
    if (code != ERROR_SUCCESS)
        return code;
    // With no store the hives are emptied and the load succeeds, so a fresh registry reads as
    // empty.
    if (fd < 0) {
        for (Key& hive : tree.hives) {
            hive.values.clear();
            hive.subkeys.clear();
        }
        return ERROR_SUCCESS;
    }
    std::string text;
    code = readWholeFile(fd, text);
    ::close(fd);
    if (code != ERROR_SUCCESS)
        return code;
    return parse(text, tree) ? static_cast<uint32_t>(ERROR_SUCCESS) : ERROR_BADDB;
}

// Runs only openStore's checks and closes any descriptor, so a caller can learn whether the store
// would be refused, with the reason in problem.
uint32_t checkTrusted(std::string& problem) {
    problem.clear();
    const std::string root = rootFolder();
    if (root.empty())
        return ERROR_PATH_NOT_FOUND;
    int fd = -1;
    const uint32_t code = openStore(root, fd, problem);
    if (fd >= 0)
        ::close(fd);
    return code;
}

// The store's folder, made when missing: ERROR_SUCCESS, or why it cannot be had.
uint32_t makeRoot(std::string& root) {
    root = rootFolder();
    if (root.empty())
        return ERROR_PATH_NOT_FOUND;
    std::error_code ec;
    // Creates every missing parent too; an existing folder is not an error.
    std::filesystem::create_directories(root, ec);
    return ec ? errorFromErrno(ec.value()) : static_cast<uint32_t>(ERROR_SUCCESS);
}

uint32_t update(const std::function<uint32_t(Tree&)>& change) {
    std::string root;
    if (const uint32_t made = makeRoot(root); made != ERROR_SUCCESS)
        return made;
    // The folder lock is held from before load until the new store is committed, so two updates
    // cannot both read the old tree and lose one change.
    StoreLock lock(root);
    if (lock.error() != ERROR_SUCCESS)
        return lock.error();
    Tree tree;
    uint32_t code = load(tree);
    if (code != ERROR_SUCCESS)
        return code;
    // A change that answers an error leaves the store unwritten.
    code = change(tree);
    if (code != ERROR_SUCCESS)
        return code;
    const std::string store = storePath(root, kStoreName);
    // A rewritten store keeps the mode and owner it had; a new one is for its owner to write.
    const std::string bytes = serialize(tree);
    StagedFile staged;
    // present chooses the commit: commitReplace for an existing regular store, commitOver with
    // mode 0644 for a new one.
    const bool present = fileFacts(store.c_str()).isRegular;
    // The names' lock file comes with the store, so that taking a lock changes no folder.
    if (!present)
        closeDescriptor(openLockFile(root));
    if (!staged.begin(store.c_str()) || !staged.write(bytes.data(), bytes.size()) ||
        !(present ? staged.commitReplace() : staged.commitOver(0644)))
        return errorFromErrno(errno);
    return ERROR_SUCCESS;
}

} // namespace os::registry

namespace os::registry {

// Destroying the object closes its descriptor, which drops the byte lock.
NameLock::~NameLock() {
    release();
}

void NameLock::release() {
    if (fd_ >= 0)
        closeDescriptor(fd_);
    fd_ = -1;
}

uint32_t NameLock::tryLock(const std::string& name) {
    // Any lock this object holds is released first, so one NameLock holds at most one name.
    release();
    std::string root;
    if (const uint32_t made = makeRoot(root); made != ERROR_SUCCESS)
        return made;
    const int fd = openLockFile(root);
    if (fd < 0)
        return errorFromErrno(errno);
    // FNV-1a of the name picks the byte; the lock belongs to this open file, not the process,
    // so a second lock of the same process waits too.
    uint32_t hash = 2166136261u;
    for (const unsigned char c : name)
        hash = (hash ^ c) * 16777619u;
    struct flock range {};
    range.l_type = F_WRLCK;
    range.l_whence = SEEK_SET;
    // Only the hash's low 30 bits pick the byte, so different names whose hashes agree there
    // exclude each other.
    range.l_start = static_cast<off_t>(hash & 0x3FFFFFFF);
    range.l_len = 1;
    int rc;
    do {
        // F_OFD_SETLK does not wait: a byte held through another open file fails at once with
        // EAGAIN or EACCES, reported as ERROR_SHARING_VIOLATION.
        rc = ::fcntl(fd, F_OFD_SETLK, &range);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        const int saved = errno;
        closeDescriptor(fd);
        return saved == EAGAIN || saved == EACCES ? static_cast<uint32_t>(ERROR_SHARING_VIOLATION)
                                                  : errorFromErrno(saved);
    }
    // The descriptor is kept until release; closing it is what frees the byte.
    fd_ = fd;
    return ERROR_SUCCESS;
}

} // namespace os::registry
