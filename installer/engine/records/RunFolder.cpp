/*
 * Finds, makes and locks the per-product folder below the user's state folder where a run keeps
 * its records, and supplies the file moves that place those records. runFolderKey turns the
 * product name into the folder's name. makeRunFolder joins stateFolder, "kitsetup" and that key,
 * has the last two levels made or checked privately, and fills in the fixed record names.
 * findRunFolder does the same only when the folder already exists. RunFolderLock locks an open
 * descriptor of that folder, so the folder must be made first.
 */
#include "installer/engine/records/RunFolder.h"

#include "installer/engine/records/StagedFile.h"
#include "platform/os/File.h"
#include "platform/os/PrivateFolder.h"
#include "platform/os/Sleep.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// Stores the reason only when the caller asked for one; always answers false so callers can return
// it directly.
bool fail(std::string* problem, const std::string& text) {
    if (problem)
        *problem = text;
    return false;
}

} // namespace

std::string runFolderKey(const char* productName) {
    // A null name is treated as empty, so its key is "p" followed by the hash of nothing.
    const std::string name = productName != nullptr && *productName != '\0' ? productName : "";
    std::string key;
    for (const char c : name) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
                           (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
        key += plain ? c : '_';
        // The hash below covers the whole name, not the cut key: "My App" gives "My_App-" plus
        // eight hex digits, and two names alike in their first 48 characters still get different
        // keys.
        if (key.size() == 48)
            break;
    }
    // An empty key or one starting with '.' gets a 'p' in front, so ".cfg" becomes "p.cfg".
    if (key.empty() || key[0] == '.')
        key.insert(key.begin(), 'p');
    uint32_t hash = 2166136261u;
    for (const char c : name)
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    char tail[16];
    // The '-', eight hex digits and the terminator take 10 of the 16 bytes.
    std::snprintf(tail, sizeof tail, "-%08x", hash);
    return key + tail;
}

namespace {

// The user's state folder, without a trailing '/'; empty when there is none.
std::string stateFolder() {
    std::string base;
    const char* state = std::getenv("XDG_STATE_HOME");
    // A relative XDG_STATE_HOME is ignored, and so is a HOME that is not absolute; the latter
    // leaves no folder at all.
    if (state != nullptr && state[0] == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || home[0] != '/')
            return {};
        base = std::string(home) + "/.local/state";
    }
    // Trailing slashes are dropped so the joined paths have single separators: "/s//" becomes
    // "/s", while a lone "/" is kept.
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return base;
}

} // namespace

bool findRunFolder(const char* productName, RunFolder& out) {
    const std::string base = stateFolder();
    // The existence test comes first and && stops there, so a missing folder is never created.
    return !base.empty() &&
           os::fileFacts((base + "/kitsetup/" + runFolderKey(productName)).c_str()).isFolder &&
           makeRunFolder(productName, out, nullptr);
}

bool makeRunFolder(const char* productName, RunFolder& out, std::string* problem) {
    const std::string base = stateFolder();
    if (base.empty())
        return fail(problem, "no home folder to keep them in");
    // The levels above the state folder may be shared; the product's own folder and the one
    // that holds it are this user's alone, made and checked by descriptor.
    const std::string key = runFolderKey(productName);
    os::Folder folder;
    if (!os::openPrivateLevels(base, {"kitsetup", key}, folder, problem))
        return false;
    const std::string path = base + "/kitsetup/" + key;
    out.folder = path + "/";
    out.log = out.folder + "install.log";
    out.backup = out.folder + "backup.bin";
    out.leftovers = out.folder + "uninstalled.lst";
    out.entryKeys = out.folder + "entrykeys.lst";
    return true;
}

RunFolderLock::~RunFolderLock() {
    release();
}

void RunFolderLock::release() {
    folder_.close(); // lets the lock go
}

bool RunFolderLock::acquire(const RunFolder& run, int waitMs, std::string* problem) {
    // Drops any lock this object already held before opening the folder again.
    release();
    // Not passed on to the programs the run starts: the lock ends with this process.
    if (!folder_.open(run.folder, false))
        return fail(problem, "cannot open the folder " + run.folder);
    const auto start = std::chrono::steady_clock::now();
    // Polls every 20 ms until the lock is had, another error occurs, or waitMs has passed; with
    // waitMs 0 there is a single try. Only EWOULDBLOCK is taken to mean that another run holds it.
    for (;;) {
        if (folder_.tryLock(true))
            return true;
        if (errno != EWOULDBLOCK)
            break;
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
        if (waited >= waitMs) {
            release();
            return fail(problem, "another run holds " + run.folder);
        }
        os::sleep(20);
    }
    // The descriptor is closed, so a failed acquire holds nothing.
    release();
    return fail(problem, "cannot lock the folder " + run.folder);
}

bool replaceByRename(const char* from, const char* to) {
    return os::moveReplacing(from, to);
}

bool linkOver(const char* from, const char* to) {
    return os::linkReplacing(from, to);
}

void keepInRunFolder(const std::string& path) {
    // Tries suffixes with the current time and n from 0 to 999. The rename never overwrites, so
    // only EEXIST moves on to the next n. Any other error, or 1000 clashes, leaves the file under
    // its name.
    for (unsigned n = 0; n < 1000; ++n) {
        char tag[64];
        std::snprintf(tag, sizeof tag, ".%ld-%u", static_cast<long>(std::time(nullptr)), n);
        if (os::renameNoReplace(path.c_str(), (path + tag).c_str()) || errno != EEXIST)
            return;
    }
}

bool isSameFile(const char* a, const char* b) {
    return os::fileFacts(a).sameObjectAs(os::fileFacts(b));
}

bool isSameFileOrCopy(const char* a, const char* b) {
    if (isSameFile(a, b))
        return true;
    const os::Facts first = os::fileFacts(a);
    const os::Facts second = os::fileFacts(b);
    // Sizes are compared first, so files of different lengths are never read.
    if (!first.exists || !second.exists || first.size != second.size)
        return false;
    // Records are small next to this; a larger one is never taken for a copy.
    constexpr size_t kLimit = size_t{256} << 20;
    std::string one;
    std::string other;
    // A file that is not private, is over the limit or cannot be read makes the answer false.
    return os::readPrivateFile(a, one, kLimit, nullptr) &&
           os::readPrivateFile(b, other, kLimit, nullptr) && one == other;
}
