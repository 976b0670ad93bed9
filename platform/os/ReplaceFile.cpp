#include "platform/os/ReplaceFile.h"

#include "platform/os/LastError.h"
#include "platform/os/StagedFile.h"

#include <cerrno>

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

// A link in this folder may be followed: this user made it, or the folder is private to its
// owner and that owner is this user or the system.
bool mayFollow(const Facts& link, const Facts& folder) {
    if (link.ownedByMe())
        return true;
    return folder.exists && (folder.owner == myUser() || folder.owner == 0) &&
           !folder.sharedForWriting();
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

bool openWriteTarget(const std::string& path, bool allowMissing, Folder& folder, std::string& leaf,
                     std::string* why) {
    if (!folder.openParentOf(path, leaf))
        return refuse(why, errno == EINVAL ? "no file name" : "cannot open its folder", errno);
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
            return refuse(why,
                          "it is a symbolic link that another user made in a folder others "
                          "can write",
                          EACCES);
        std::string text;
        if (!folder.readSymbolicLink(leaf, text))
            return refuse(why, "cannot read the symbolic link", errno);
        Folder next;
        if (!next.openParentOf(text, leaf, &folder))
            return refuse(why, "cannot open the folder the symbolic link leads to", errno);
        folder = std::move(next);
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
    if (!folder.openParentOf(path, leaf)) {
        setLastErrorFromErrno();
        return false;
    }
    return replaceIn(folder, leaf, bytes);
}

} // namespace os
