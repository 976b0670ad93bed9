#include "installer/engine/records/UninstallLeftovers.h"

#include "installer/engine/InstallPaths.h"
#include "installer/engine/records/ActionLog.h"
#include "installer/engine/records/StagedFile.h"

#include "platform/os/Folder.h"
#include "platform/os/NamedFiles.h"
#include "platform/os/ReplaceFile.h"

#include <algorithm>

bool writeUninstallLeftovers(const RunFolder& run, const std::vector<std::string>& files,
                             const std::vector<std::string>& folders) {
    std::string list;
    for (const std::string& file : files)
        list += file + "\n";
    for (const std::string& folder : folders)
        list += folder + "/\n";
    StagedFile staged;
    return staged.begin(run.leftovers.c_str()) && staged.write(list.data(), list.size()) &&
           staged.commitOver(0600);
}

namespace {

// A list of a few files and folders; anything near this is not one the uninstall wrote.
constexpr size_t kListLimit = 16u << 20;

// Removes the listed file only when the object at that name is this user's regular file: the
// name is judged and removed in the folder held open, which was reached without following a
// link another user could have planted.
void removeOwnFile(const std::string& path) {
    os::Folder folder;
    std::string leaf;
    if (!os::openFolderOf(path, folder, leaf, nullptr))
        return;
    const FileFacts facts = folder.factsAt(leaf);
    if (facts.isRegular && facts.ownedByMe())
        folder.removeFile(leaf);
}

// Removes the listed folder when it is this user's and left empty: a folder the user has put
// something into stays.
void removeOwnEmptyFolder(const std::string& path) {
    os::Folder folder;
    std::string leaf;
    if (!os::openFolderOf(path, folder, leaf, nullptr))
        return;
    const FileFacts facts = folder.factsAt(leaf);
    if (facts.isFolder && facts.ownedByMe())
        folder.removeFolder(leaf);
}

} // namespace

void finishUninstallLeftovers(const RunFolder& run, bool entryGone) {
    // Read once, from the very object judged private.
    std::string list;
    if (!os::readPrivateFile(run.leftovers.c_str(), list, kListLimit, nullptr))
        return;
    if (entryGone) {
        std::vector<std::string> folders;
        size_t at = 0;
        while (at < list.size()) {
            const size_t end = std::min(list.find('\n', at), list.size());
            std::string line = list.substr(at, end - at);
            at = end + 1;
            actionlog::trimTrailingSpace(line);
            if (line.empty() || line[0] != '/' || line.find('\0') != std::string::npos)
                continue;
            if (line.size() > 1 && line.back() == '/') {
                line.pop_back();
                folders.push_back(line);
                continue;
            }
            removeOwnFile(line);
        }
        // Innermost first, as listed.
        for (const std::string& folder : folders)
            removeOwnEmptyFolder(folder);
    }
    deleteFile(run.leftovers.c_str());
}
