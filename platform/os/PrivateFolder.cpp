/*
 * Makes and opens a chain of this user's own folders by descriptor. openPrivateLevels creates the
 * base and its parents by name, requires keepsMyNames of the base, then makes or opens each level
 * relative to the open folder above it. A level that another user owns, or that others can write,
 * is refused. The deepest level is tightened to 0700.
 */
#include "platform/os/PrivateFolder.h"

#include "platform/os/File.h"

#include <cerrno>
#include <sys/stat.h>

namespace os {

namespace {

// Stores the reason only when the caller asked for one, and always answers false.
bool refuse(std::string* problem, const std::string& text) {
    if (problem)
        *problem = text;
    return false;
}

// Makes the folder and its missing parents, each new one with mode 0700.
bool makeFolders(const std::string& path) {
    struct stat st {};
    // A name that exists but is no folder fails with ENOTDIR rather than being replaced.
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        errno = ENOTDIR;
        return false;
    }
    const size_t slash = path.find_last_of('/');
    // Recursion stops at the root: for "/a/b" it makes "/a" first, and "/a" stops because its
    // slash is at 0.
    if (slash != std::string::npos && slash > 0 && !makeFolders(path.substr(0, slash)))
        return false;
    // EEXIST counts as success, since the folder may appear between the stat and the mkdir.
    return ::mkdir(path.c_str(), 0700) == 0 || errno == EEXIST;
}

} // namespace

bool keepsMyNames(const Facts& folder) {
    if (!folder.isFolder || (folder.owner != myUser() && folder.owner != 0))
        return false;
    // A sticky folder writable by others, as mode 1777 is, still keeps this user's names.
    return !folder.sharedForWriting() || (folder.mode & S_ISVTX) != 0;
}

bool openPrivateLevels(const std::string& base, const std::vector<std::string>& levels, Folder& out,
                       std::string* problem) {
    std::string path = toNativePath(base.c_str());
    // Trailing slashes are dropped so that levels join with one '/', but "/" itself stays.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    Folder here;
    if (!makeFolders(path) || !here.open(path))
        return refuse(problem, "cannot make the folder " + path);
    const Facts facts = here.facts();
    if (!levels.empty() && !keepsMyNames(facts))
        return refuse(problem, path + (facts.owner != myUser() && facts.owner != 0
                                           ? " belongs to another user"
                                           : " can be written by other users"));
    for (size_t k = 0; k < levels.size(); ++k) {
        path += '/';
        path += levels[k];
        if (!here.makeFolder(levels[k], 0700) && errno != EEXIST)
            return refuse(problem, "cannot make the folder " + path);
        Folder next;
        if (!next.openIn(here, levels[k]))
            return refuse(problem, path + " is not a folder");
        const Facts facts = next.facts();
        if (!facts.ownedByMe())
            return refuse(problem, path + " belongs to another user");
        const bool deepest = k + 1 == levels.size();
        // Only the deepest level is forced private: a level at 0750 becomes 0700. Levels above it
        // need only be closed to writers.
        if (deepest && (facts.mode & 077) != 0 && ::fchmod(next.descriptor(), 0700) != 0)
            return refuse(problem, "cannot make " + path + " private");
        if (!deepest && facts.sharedForWriting())
            return refuse(problem, path + " can be written by other users");
        here = std::move(next);
    }
    out = std::move(here);
    return true;
}

} // namespace os
