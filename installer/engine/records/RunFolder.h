#pragma once
// Where an installation keeps its action log and backup file while it runs: a folder of the
// product's own below the user's state folder ($XDG_STATE_HOME, else ~/.local/state), in
// "kitsetup/<product>/", readable by its owner only. The names in it are fixed for the product,
// so a run that starts after an interrupted one finds what it left ("install.log",
// "backup.bin"); a run that ends moves both to the places the description names.
//
// The moves here never delete a file before its replacement is in place: a rename over it, or,
// across file systems, a whole copy beside it renamed over it.
#include "platform/os/Folder.h"

#include <string>

struct RunFolder {
    std::string folder; // ends with '/'
    std::string log;
    std::string backup;
    // The files an uninstall that lost its entry had still to remove, one path a line.
    std::string leftovers;
    // The registry keys the uninstall entry made on its way (they did not exist before it),
    // shallowest first, one path below HKEY_LOCAL_MACHINE a line: its uninstall takes away those
    // that it leaves empty.
    std::string entryKeys;
};

// One run of a product at a time: a lock on the product's run folder itself (no lock file), held
// while the object lives and let go when the process ends, however it ends. A run that holds it
// knows that whatever the folder holds was left by a run that is over.
class RunFolderLock {
public:
    RunFolderLock() = default;
    ~RunFolderLock();
    RunFolderLock(const RunFolderLock&) = delete;
    RunFolderLock& operator=(const RunFolderLock&) = delete;

    // Takes the lock, waiting up to waitMs for another run to let it go. False with the reason
    // when it stays taken or cannot be had.
    bool acquire(const RunFolder& run, int waitMs, std::string* problem);
    void release();

private:
    os::Folder folder_;
};

// Makes (or checks) the product's run folder: false with the reason when it cannot be made, is a
// link, belongs to another user or can be written by others, or when the "kitsetup" folder that
// holds it is not this user's alone (whoever can write it could put another folder in its place).
bool makeRunFolder(const char* productName, RunFolder& out, std::string* problem);

// The product's run folder as makeRunFolder checks it, but only when it exists: nothing is made.
bool findRunFolder(const char* productName, RunFolder& out);

// The folder name a product gets: its name's letters, digits, '.', '-' and '_' (others become
// '_'), cut to 48 characters, then '-' and a hash of the whole name.
std::string runFolderKey(const char* productName);

// Moves `from` to `to`, replacing a file there in one step. False (from stays) on failure.
bool replaceByRename(const char* from, const char* to);
// Gives `from` the second name `to` (replacing a file there in one step); `from` keeps its
// name. Across file systems `to` gets a whole copy. False on failure.
bool linkOver(const char* from, const char* to);
// Renames a file of the run folder to a name no later run looks for ("<name>.<time>-<n>"); the
// records of a run whose description names no place for them are kept there.
void keepInRunFolder(const std::string& path);
// True when both names are one existing file.
bool isSameFile(const char* a, const char* b);
// True when both names are one existing file, or two private files of the same bytes: a record
// that a move across file systems copied to its place.
bool isSameFileOrCopy(const char* a, const char* b);
