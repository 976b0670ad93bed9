#pragma once
// The places and names the system hands a program: its temporary folder, temporary file names,
// the program's own file and its command line. Failures answer 0 (or false) and set the
// thread's last error.
#include <cstdint>
#include <string>

namespace os {

// The temporary folder ($TMPDIR when set and not empty, else "/tmp") with a trailing '/',
// copied into buffer (size bytes, NUL-terminated): its length, or 0 with
// ERROR_FILENAME_EXCED_RANGE when it does not fit.
uint32_t getTempPath(uint32_t size, char* buffer);

// A temporary file name in folder: the folder, a separator when it has none, the first three
// characters of prefix, `unique` in upper-case hexadecimal and ".TMP". With unique 0 a number
// is chosen so that no file of that name exists, and the file is created; otherwise no file is
// created. `out` needs at least 260 bytes. The unique number used, 0 on failure (a name of 260
// characters or more).
uint32_t getTempFileName(const char* folder, const char* prefix, uint32_t unique, char* out);

// The run's private temporary folder, made on first use inside the temporary folder with
// mkdtemp ("kitsetup-XXXXXX", mode 0700, so no other user can list it or plant a name in it),
// with a trailing '/'. The same folder until removeRunTempFolder removes it (a later call makes
// a new one). A temporary folder that other users can write and that is not sticky is refused:
// they could rename the private folder away and put one of theirs in its place. Empty, with
// the last error set and the reason in *problem, when it cannot be made.
std::string runTempFolder(std::string* problem = nullptr);
// Copies the file `source` into the run's private folder (made by runTempFolder) as `leaf`,
// through the folder held open since it was made: created exclusively there (a name already
// taken is refused), with the source's permission bits. False with the last error set.
bool copyIntoRunTempFolder(const char* source, const char* leaf);
// As copyIntoRunTempFolder, from a file already open for reading (the caller closes it): the
// copy is of the very file the caller opened, and perhaps checked.
bool copyIntoRunTempFolder(int source, const char* leaf);
// Opens `path` for reading, or without a path the running program's own file: the very file
// that runs, even when its name has been given to another file since. The descriptor (the
// caller closes it with os::closeDescriptor), or -1 with the last error set.
int openModuleFile(const char* path);
// Removes the run's private folder when it was made and is empty; true when it is gone or was
// never made, false (the folder stays the run's) when it still holds files.
bool removeRunTempFolder();
// Whether `folder` looks like a private folder made by runTempFolder, this process's or
// another's: a real folder (not a link) owned by this user, with no permission bits for group or
// others, whose name starts with "kitsetup-".
bool isPrivateRunFolder(const std::string& folder);
// Keeps another run's private folder (one isPrivateRunFolder accepts) from being taken for
// abandoned while this process lives: false when it is not such a folder or cannot be held.
// runTempFolder holds the folders it makes the same way.
bool holdRunTempFolder(const std::string& folder);
// Removes what runs that died left in the temporary folder: this user's private run folders
// that no live process holds and that hold only files (the run's copies and temporary files).
// The number of folders removed.
int removeAbandonedRunTempFolders();

// Creates a file for this user alone (mode 0600) without following a symbolic link at its name:
// with `exclusive`, only a new file (ERROR_FILE_EXISTS when the name is taken); otherwise an
// existing regular file of this user's is emptied (anything else there, such as a pipe, is
// refused without waiting for it). False, with the last error set, otherwise.
bool createPrivateFile(const char* path, bool exclusive);

// The per-user folder for the programs' state such as logs: $XDG_STATE_HOME when it is an
// absolute path, else $HOME/.local/state; "<that>/<program>" is made (mode 0700, parents as
// needed) and returned with a trailing '/'. The folder must be this user's, and no one else may
// write it or rename it away (platform/os/PrivateFolder.h). Empty, with the last error set and
// the reason in *problem, when it cannot be had.
std::string userStateFolder(const char* program, std::string* problem = nullptr);

// The path of the running program's file into buffer: its length, or 0 when it cannot be read
// or does not fit size - 1 characters (the buffer then holds nothing).
uint32_t getModuleFileName(char* buffer, uint32_t size);

// The process's command line as one text, written for the installer's option reader so that
// it gives every "-name=value" argument back byte for byte: the arguments joined by blanks, each
// one that is empty or holds a blank, a tab or a double quote enclosed in double quotes (the
// program's name without escapes). In a value the escape byte 0xAC goes before a double quote,
// a 0xAC outside a well-formed UTF-8 character and a lead byte that starts none; a value that
// is empty or starts with a blank or '=' is quoted on its own ("-name=\"\""). Read once.
const char* getCommandLine();

// The same quoting of one argument vector (exposed for tests).
std::string joinCommandLine(int argc, const char* const* argv);

} // namespace os
