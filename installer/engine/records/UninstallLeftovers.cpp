#include "installer/engine/records/UninstallLeftovers.h"

#include "installer/engine/InstallPaths.h"
#include "installer/engine/records/ActionLog.h"
#include "installer/engine/records/BufferedFile.h"
#include "installer/engine/records/StagedFile.h"

#include <memory>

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

void finishUninstallLeftovers(const RunFolder& run, bool entryGone) {
    if (!isPrivateFile(run.leftovers.c_str(), nullptr))
        return;
    if (entryGone) {
        auto reader = std::make_unique<BufferedFile>();
        if (!reader->open(run.leftovers.c_str()))
            return;
        std::string line;
        bool unusable = false;
        std::vector<std::string> folders;
        while (actionlog::readWholeLine(*reader, line, &unusable)) {
            actionlog::trimTrailingSpace(line);
            if (unusable || line.empty() || line[0] != '/')
                continue;
            if (line.size() > 1 && line.back() == '/') {
                line.pop_back();
                folders.push_back(line);
                continue;
            }
            const FileFacts facts = fileFacts(line.c_str());
            if (facts.isRegular && facts.ownedByMe())
                deleteFile(line.c_str());
        }
        reader.reset();
        // Only what is left empty goes: a folder the user has put something into stays.
        for (const std::string& folder : folders) {
            const FileFacts facts = fileFacts(folder.c_str());
            if (facts.isFolder && facts.ownedByMe())
                removeEmptyDirectory(folder.c_str());
        }
    }
    deleteFile(run.leftovers.c_str());
}
