#pragma once
// What the installer's fuzz entries share when an input is to be installed and uninstalled: a
// package run as kitsetup's console front end runs it (its pages from the first to the end,
// the copy page installing), then the uninstall from the action log it kept, its pages run the
// same way. The platform operations are the tests' scripted ones, which answer about the
// installed product as the real platform does (a second copy page finds the version the first
// installed, and the front end lets its uninstall run first); files, the run folder, the
// registry and the temporary names all lie in one folder, which the entry has confined its
// writes to (qkfuzz::confineWrites) so that no path of an input reaches anything else.
#include <functional>
#include <string>
#include <vector>

namespace qkfuzz {

struct InstalledFile {
    std::string path;
    std::string key;
    bool expanded = false; // its content had its variable references expanded
};

struct InstallOutcome {
    int installResult = 0;     // runInstallation's
    std::string failureReason; // why the run could not start, or empty
    bool installed = false;    // the run installed everything
    std::vector<InstalledFile> files;
    // Where the installation keeps its action log, backup file and description copy (which
    // stay after an uninstall); empty when not named.
    std::vector<std::string> records;
    bool uninstallRan = false; // an action log was kept and its uninstall ran
    int uninstallResult = 0;
    bool uninstalled = false; // the uninstall undid everything
};

// A folder to install into, inside the run's folder, that a description reads with
// <Value Name="DIR" DataType="registry" RegPlace="HKEY_CURRENT_USER"
// RegKey="Software\QuonFuzz">Folder</Value>.
inline constexpr const char* kFolderKey = "Software\\QuonFuzz";
inline constexpr const char* kFolderValue = "Folder";

// Empties `folder` (made when missing), works from it, and runs the package `archivePath`
// (a payload archive at offset 0) there.
// afterInstall, when given, sees the outcome of the installation before the uninstall runs.
InstallOutcome
installAndUninstall(const std::string& archivePath, const std::string& folder,
                    const std::function<void(const InstallOutcome&)>& afterInstall = {});

} // namespace qkfuzz
