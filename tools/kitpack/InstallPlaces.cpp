/*
 * Checks where an installation description's files land, against each other and against the places
 * named by the uninstall records. checkInstallPlaces first walks every element once. For each FN
 * of a named FileSet it keeps the normalised Dest folder, and it adds an entry to a map keyed by
 * the full destination path plus the joined set and FN conditions; the first repeated key is
 * refused. It then reads the first Uninstall element. Each UninstallCmd or UninstallXmlFile text
 * must equal some installed path, and the folder of each InstallLogFile or InstallBackupFile must
 * equal or contain some FN's Dest folder. All paths pass through folderPath, so both separators
 * compare alike.
 */
#include "tools/kitpack/InstallPlaces.h"

#include <map>
#include <utility>
#include <vector>

namespace {

// The path with '\' for every separator, runs of them as one, and no separator at the end.
std::string folderPath(const std::string& path) {
    std::string out;
    for (char c : path) {
        const bool separator = c == '/' || c == '\\';
        // A separator is skipped when the last written character is already '\', so "C:/App//bin/"
        // becomes "C:\App\bin\" at this point.
        if (separator && !out.empty() && out.back() == '\\')
            continue;
        out += separator ? '\\' : c;
    }
    // Trailing separators are trimmed, but a one-character path stays, so "/" becomes "\" rather
    // than an empty string.
    while (out.size() > 1 && out.back() == '\\')
        out.pop_back();
    return out;
}

std::string fileName(const std::string& source) {
    // Returns the part after the last '/' or '\' of an FN's source path, or the whole text when it
    // has no separator.
    const size_t slash = source.find_last_of("/\\");
    return slash == std::string::npos ? source : source.substr(slash + 1);
}

std::string at(const StrictElement& e) {
    return std::to_string(e.line) + ":" + std::to_string(e.column);
}

std::string text(const std::string* value) {
    return value == nullptr ? std::string() : *value;
}

// An FN and its normalised Dest folder, kept for every FN so that record folders can later be
// matched against them.
struct Destination {
    const StrictElement* fn;
    std::string folder;
};

} // namespace

bool checkInstallPlaces(const StrictDocument& document, std::string* error) {
    std::vector<Destination> destinations;
    // Destination path and conditions -> the FN that installs it first.
    std::map<std::pair<std::string, std::string>, const StrictElement*> installed;
    // Only the first Uninstall element is consulted; any later one is passed over.
    const StrictElement* uninstall = nullptr;
    for (const StrictElement& set : document.elements) {
        if (set.name == "Uninstall" && uninstall == nullptr)
            uninstall = &set;
        // Nameless FileSets, and FN children without Dest, take no place in either collection.
        if (set.name != "FileSet" || set.attribute("Name") == nullptr)
            continue;
        for (int c : set.children) {
            const StrictElement& fn = document.elements[static_cast<size_t>(c)];
            if (fn.name != "FN" || fn.attribute("Dest") == nullptr)
                continue;
            const std::string folder = folderPath(*fn.attribute("Dest"));
            destinations.push_back({&fn, folder});
            const std::string path = folder + "\\" + fileName(fn.text);
            // The '\n' keeps the two conditions apart, so a set condition "A" with no FN condition
            // differs from no set condition with an FN condition "A". Conditions compare as
            // written, so equivalent conditions spelled differently count as different.
            const std::string conditions =
                text(set.attribute("Condition")) + '\n' + text(fn.attribute("Condition"));
            // emplace keeps the first FN stored for a key. On a repeat, added is false and first
            // points at the earlier FN, which the message names.
            auto [first, added] = installed.emplace(std::make_pair(path, conditions), &fn);
            if (!added) {
                *error = at(fn) + ": this FN and the one at " + at(*first->second) +
                         " both install " + path +
                         " under the same conditions: the second would overwrite the first in "
                         "the same installation; give one of them another Dest, or conditions "
                         "that leave one of them out";
                return false;
            }
        }
    }
    // Without an Uninstall element there are no records to check.
    if (uninstall == nullptr)
        return true;
    for (int c : uninstall->children) {
        const StrictElement& record = document.elements[static_cast<size_t>(c)];
        if (record.name == "UninstallCmd" || record.name == "UninstallXmlFile") {
            const std::string path = folderPath(record.text);
            bool shipped = false;
            // Compares against every installed path whatever its conditions, so a path shipped
            // under any condition counts as shipped.
            for (const auto& [placed, fn] : installed)
                shipped = shipped || placed.first == path;
            // An empty record text is not refused here.
            if (!shipped && !path.empty()) {
                *error = at(record) + ": <" + record.name + "> names " + path +
                         ", which no FN installs: the installation would have no " +
                         (record.name == "UninstallCmd" ? "uninstaller" : "uninstall description") +
                         " there and would write no uninstall entry; ship it as an FN (the "
                         "installer program itself is the uninstaller)";
                return false;
            }
            continue;
        }
        if (record.name != "InstallLogFile" && record.name != "InstallBackupFile")
            continue;
        const std::string path = folderPath(record.text);
        const size_t slash = path.find_last_of('\\');
        // A path with no '\', or only a leading one such as "\log.txt", has no folder to check.
        if (slash == std::string::npos || slash == 0)
            continue; // no folder of its own: the installer refuses such a place by itself
        const std::string folder = path.substr(0, slash);
        bool made = false;
        // A destination counts when it is the folder itself or lies below it. For folder "C:\App",
        // a Dest "C:\App\bin" matches because the character after the prefix is '\', while
        // "C:\Apps" does not.
        for (const Destination& d : destinations) {
            made = made || d.folder == folder ||
                   (d.folder.size() > folder.size() &&
                    d.folder.compare(0, folder.size(), folder) == 0 &&
                    d.folder[folder.size()] == '\\');
        }
        if (!made) {
            *error = at(record) + ": the folder " + folder + " of <" + record.name +
                     "> is not made by the installation: no FN installs a file into it or into "
                     "a folder below it, and the installer makes folders only for its files, so "
                     "the records could not be kept there and the installation would be undone "
                     "at its end; put them into a folder the package installs files into";
            return false;
        }
    }
    return true;
}
