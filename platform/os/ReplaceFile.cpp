#include "platform/os/ReplaceFile.h"

#include "platform/os/File.h"
#include "platform/os/LastError.h"
#include "platform/os/StagedFile.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <vector>

namespace os {

namespace {

// Links followed before a name is taken to loop.
const int kMaxLinkHops = 40;

bool refuse(std::string* why, const char* reason, int error) {
    if (why)
        *why = reason;
    errno = error;
    return false;
}

// A link in this folder may be followed: this user or the system made it, or the folder is private
// to its owner and that owner is this user or the system.
bool mayFollow(const Facts& link, const Facts& folder) {
    if (link.ownedByMe() || link.owner == 0)
        return true;
    return folder.exists && (folder.owner == myUser() || folder.owner == 0) &&
           !folder.sharedForWriting();
}

const char* const kPlantedLink =
    "it is a symbolic link that another user made in a folder others can write";

// Splits a path into its names, without empty ones and ".".
std::vector<std::string> namesOf(const std::string& path) {
    std::vector<std::string> names;
    size_t at = 0;
    while (at <= path.size()) {
        const size_t slash = std::min(path.find('/', at), path.size());
        const std::string name = path.substr(at, slash - at);
        if (!name.empty() && name != ".")
            names.push_back(name);
        at = slash + 1;
    }
    return names;
}

// Walks `names` (a stack, the next name last) from `folder`, each link's text pushed in its
// place. `hops` counts the links followed.
bool walk(Folder& folder, std::vector<std::string>& names, int& hops, std::string* why) {
    while (!names.empty()) {
        const std::string name = names.back();
        names.pop_back();
        Folder next;
        if (next.openIn(folder, name)) {
            folder = std::move(next);
            continue;
        }
        const Facts facts = folder.factsAt(name);
        if (!facts.isLink)
            return refuse(why,
                          facts.exists ? "a name on its way is not a folder"
                                       : "a folder on its way does not exist",
                          facts.exists ? ENOTDIR : ENOENT);
        if (++hops > kMaxLinkHops)
            return refuse(why, "too many levels of symbolic links", ELOOP);
        if (!mayFollow(facts, folder.facts()))
            return refuse(why, kPlantedLink, EACCES);
        std::string text;
        if (!folder.readSymbolicLink(name, text))
            return refuse(why, "cannot read a symbolic link on its way", errno);
        if (!text.empty() && text[0] == '/' && !folder.open("/"))
            return refuse(why, "cannot open the root folder", errno);
        const std::vector<std::string> more = namesOf(text);
        names.insert(names.end(), more.rbegin(), more.rend());
    }
    return true;
}

bool replaceIn(const Folder& folder, const std::string& leaf, const std::string& bytes) {
    StagedFile staged;
    staged.keepOwnerWherePossible();
    if (staged.beginIn(folder, leaf) && staged.write(bytes.data(), bytes.size()) &&
        staged.commitReplace())
        return true;
    setLastErrorFromErrno();
    return false;
}

} // namespace

namespace {

// The folder this thread walked to last, held open. An installation writes file after file into
// the same few folders; walking each path again name by name would cost a system call a name a
// file. The held folder is the object that was checked when it was walked; the path is looked up
// again only to tell whether it still leads there (a folder removed, or a name on the way
// changed, means a new walk), never to decide what may be trusted.
struct WalkedFolder {
    std::string path;
    Folder folder;
    Facts facts;

    bool stillServes(const std::string& asked) const {
        struct stat st;
        if (!folder.isOpen() || asked != path || ::stat(asked.c_str(), &st) != 0)
            return false;
        // A removed folder keeps its descriptor but has no names left.
        return factsOfStat(st).sameObjectAs(facts) && folder.facts().links > 0;
    }
};
thread_local WalkedFolder lastWalked;

} // namespace

bool openFolderPath(const std::string& path, Folder& folder, std::string* why) {
    const std::string native = toNativePath(path.c_str());
    const bool absolute = !native.empty() && native[0] == '/';
    if (absolute && lastWalked.stillServes(native)) {
        folder = lastWalked.folder.duplicate();
        if (folder.isOpen())
            return true;
    }
    if (!folder.open(absolute ? "/" : "."))
        return refuse(why, "cannot open its folder", errno);
    std::vector<std::string> names = namesOf(native);
    std::reverse(names.begin(), names.end());
    int hops = 0;
    if (!walk(folder, names, hops, why))
        return false;
    if (absolute) {
        lastWalked.path = native;
        lastWalked.folder = folder.duplicate();
        lastWalked.facts = folder.facts();
    }
    return true;
}

bool openFolderOf(const std::string& path, Folder& folder, std::string& leaf, std::string* why) {
    std::string native = toNativePath(path.c_str());
    while (native.size() > 1 && native.back() == '/')
        native.pop_back();
    const size_t slash = native.find_last_of('/');
    leaf = slash == std::string::npos ? native : native.substr(slash + 1);
    if (leaf.empty() || leaf == "." || leaf == "..")
        return refuse(why, "no file name", EINVAL);
    return openFolderPath(slash == std::string::npos ? "."
                          : slash == 0               ? "/"
                                                     : native.substr(0, slash),
                          folder, why);
}

bool makeFolderChecked(const std::string& path, std::string* why) {
    Folder folder;
    std::string leaf;
    if (!openFolderOf(path, folder, leaf, why))
        return false;
    if (folder.makeFolder(leaf, 0777))
        return true;
    if (errno != EEXIST)
        return refuse(why, "cannot make the folder", errno);
    // Whatever is there already is no link to follow.
    if (!folder.factsAt(leaf).isLink)
        return true;
    Folder linked;
    return openFolderPath(path, linked, why);
}

bool openWriteTarget(const std::string& path, bool allowMissing, Folder& folder, std::string& leaf,
                     std::string* why) {
    if (!openFolderOf(path, folder, leaf, why))
        return false;
    for (int hops = 0;; ++hops) {
        const Facts facts = folder.factsAt(leaf);
        if (!facts.exists) {
            if (hops > 0 && !allowMissing)
                return refuse(why, "the symbolic link leads to nothing", ENOENT);
            return true;
        }
        if (!facts.isLink)
            return true;
        if (hops == kMaxLinkHops)
            return refuse(why, "too many levels of symbolic links", ELOOP);
        if (!mayFollow(facts, folder.facts()))
            return refuse(why, kPlantedLink, EACCES);
        std::string text;
        if (!folder.readSymbolicLink(leaf, text))
            return refuse(why, "cannot read the symbolic link", errno);
        // The link's text is walked from the link's own folder (or the root) like any path.
        std::vector<std::string> names = namesOf(text);
        if (names.empty() || names.back() == "..")
            return refuse(why, "the symbolic link names no file", EINVAL);
        leaf = names.back();
        names.pop_back();
        std::reverse(names.begin(), names.end());
        if (!text.empty() && text[0] == '/' && !folder.open("/"))
            return refuse(why, "cannot open the root folder", errno);
        int walked = hops;
        if (!walk(folder, names, walked, why))
            return false;
    }
}

bool replaceFileContents(const std::string& path, const std::string& bytes) {
    Folder folder;
    std::string leaf;
    if (!openWriteTarget(path, false, folder, leaf, nullptr)) {
        setLastErrorFromErrno();
        return false;
    }
    return replaceIn(folder, leaf, bytes);
}

bool replaceFileAtName(const std::string& path, const std::string& bytes) {
    Folder folder;
    std::string leaf;
    if (!openFolderOf(path, folder, leaf, nullptr)) {
        setLastErrorFromErrno();
        return false;
    }
    return replaceIn(folder, leaf, bytes);
}

} // namespace os
