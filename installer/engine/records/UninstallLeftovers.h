#pragma once
// What an uninstall has still to remove once its entry is gone: the files it runs from (the
// uninstaller the entry ran, its description, the records) and the folders that held them. The
// uninstall lists them in the product's run folder (RunFolder::leftovers) before it deletes the
// entry and removes the list when they are gone; a run that dies in between leaves the list for
// whoever comes next: the relaunch that waited for it, or the next installation of the product.
//
// The list is text, one native path a line: a file's path, or a folder's followed by '/'
// (innermost folders first).
#include "installer/engine/records/RunFolder.h"

#include <string>
#include <vector>

// Writes the list (replacing one there in one step): false when it cannot be written.
bool writeUninstallLeftovers(const RunFolder& run, const std::vector<std::string>& files,
                             const std::vector<std::string>& folders);

// Finishes what a list left behind says and removes the list. With the entry gone (entryGone),
// the listed files go (this user's regular files only, never through a link) and then the
// listed folders that are left empty; with the entry still there the uninstall died before it
// let the entry go, so nothing listed may go (the entry runs them) and the list is only stale.
void finishUninstallLeftovers(const RunFolder& run, bool entryGone);
