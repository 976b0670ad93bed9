#pragma once
// The installer object of the installer program: the engine's Installer with the operations that
// reach the system filled in. Temporary names, the uninstall entry and the previous version's
// uninstaller, running programs, system environment variables, .ini entries, shortcuts,
// starting programs and documents, and the configuration file's path.
//
// Registry places, all below HKEY_LOCAL_MACHINE:
//   "Software\Microsoft\Windows\CurrentVersion\Uninstall\<full name>": the uninstall entry, six
//     REG_SZ values ("DisplayIcon", "DisplayName", "DisplayVersion", "HelpLink", "Publisher",
//     "UninstallString");
//   "SYSTEM\CurrentControlSet\Control\Session Manager\Environment": the system environment
//     variables; a variable is present when it holds a REG_SZ or REG_EXPAND_SZ value (of any
//     length); every value written is REG_SZ.
//
// The apply operations write the action-log record of their change into the caller's buffer
// (fields separated by one tab, no line end); the restore operations take such a record back.
// The environment and .ini records are those of ChangeRecords.h; a shortcut's is
// "CREATE\t<link path>\t<sum of the file made>" ("CREATE\t<link path>\tOVER" when the name held
// something, which went to the backup), its fields joined as RecordFields.h says.
// A record that does not fit the caller's buffer would undo the wrong change later, so the
// operation then changes nothing and fails, except inside the install driver's passes, where the
// record goes to the log whole (Installer::recordsChanges) and the buffer is left empty: a
// user's value of any length is carried. The restore of an ADD record takes the added text out
// only where it was added and only as whole ';'-separated elements (the end for ";v", the start
// for "v;" and "v"); when it is no longer there, or the variable is gone, nothing of the
// installation is left to undo: the value is left alone, with no line and no failure. So is a
// CREATE record's variable that is gone, and a shortcut that is gone.
//
// Every operation that changes the system, given a handler, pumps its messages
// (fileProgress with zeros) and reports one line with addListLine: a phrase ("Create",
// "Replace", "Add to", "Remove", "Restore", "Erase from", or "FAILED to " and the phrase in
// lower case), a blank and the object: the variable name; "[section]/key in file"; "shortcut "
// and the link path. Changes of nothing report nothing.
#include "installer/engine/Installer.h"
#include "platform/os/RegistryStore.h"

#include <cstdint>
#include <functional>
#include <string>

class WindowsInstaller : public Installer {
public:
    // The uninstall key's path below HKEY_LOCAL_MACHINE.
    static constexpr const char* kUninstallKey =
        "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
    static constexpr const char* kEnvironmentKey =
        "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment";
    // The named events a previous version's uninstaller signals.
    static constexpr const char* kStartEvent = "QuonUninstallerStart";
    static constexpr const char* kEndEvent = "QuonUninstallerEnd";

    // guiOption: the program's `gui` option (0 passes " -gui=0" to a previous version's
    // uninstaller); configFile: the `configFile` option (null when not given), at most 511
    // characters kept.
    explicit WindowsInstaller(int guiOption = 1, const char* configFile = nullptr);
    ~WindowsInstaller() override;

    // A new name "<run folder>qni<counter in hex>.TMP" (the counter rises first) in the run's
    // private temporary folder (os::runTempFolder), claimed by creating the file exclusively
    // (mode 0600, no link followed): 0, or -1 when the folder, the name or the file cannot be
    // had. buffer: 260 bytes.
    int makeTempFileName(char* buffer, int size) override;

    // Whether the product's uninstall key exists.
    bool isPreviousVersionInstalled() override;
    // Starts the command of the product's "UninstallString", read as a shell reads it
    // (os::splitShellCommand), with the argument -gui=0 when gui is 0, and
    // waits up to 2 s for its start event and then, once it started, up to 120 s for its end
    // event. True when the process started. A command from a registry store that others could
    // have written (os::registry::checkTrusted) is not run: false, and the message sink is told
    // "not running the previous version's uninstaller: <reason>".
    bool runPreviousUninstaller() override;
    // Writes the uninstall entry's six values in one change of the registry store (a missing
    // version or web site is written empty): false when the description names no uninstall
    // program or log, or no full name; false with uninstallEntryProblem saying why when the
    // command cannot be built from them or the store cannot be written.
    bool writeUninstallEntry() override;
    // Whether the product's key holds its "UninstallString" (a text that is not empty).
    bool isUninstallEntryComplete() override;
    // Deletes the product's key when it lacks its command; true when one was deleted.
    bool removeIncompleteUninstallEntry() override;
    // The product's name lock in the registry store (os::registry::NameLock), so that runs with
    // one registry but other state folders wait for each other.
    bool lockProduct(const std::string& key, int waitMs, std::string* problem) override;
    // In an uninstall of the entry named by setUninstallApp: false after a failure (the entry
    // and the uninstaller stay), else the entry's key is deleted first (entryReleased() then
    // says so). Without a name (an undo at install time): true.
    // Before the entry goes, the files and folders still to be removed are listed in the
    // product's run folder (UninstallLeftovers.h), for the relaunch that waits for this run, or
    // the next run of the product, should this one die.
    bool releaseUninstallEntry(bool failed, const std::vector<std::string>& ownFiles,
                               const std::vector<std::string>& ownFolders) override;
    void ownFilesRemoved() override;
    void setUninstallApp(std::string name) { uninstallApp_ = std::move(name); }
    bool entryReleased() const { return entryReleased_; }
    // Whether a running process's program file has this base name (ASCII case ignored).
    bool isApplicationRunning(const char* programFileName) override;

    // Modes kEnvReplace, kEnvAppend, kEnvInsert; any other writes "NONE" and answers true.
    // With isPath, Append and Insert change nothing ("NONE") when the variable already lists
    // the same folder (quotes around the value or an element are not part of it).
    bool applyEnvironmentVariable(const char* name, const char* value, int mode, char* record,
                                  int recordSize, UiHandler* handler, bool isPath) override;
    bool restoreEnvironmentVariable(const char* record, UiHandler* handler) override;
    // There are no windows to tell: true.
    bool broadcastEnvironmentChange() override;
    // Mode 1 writes file/section/key = value; any other mode answers true and leaves the
    // record untouched. With isPath, a key of the section whose value names the same folder
    // makes the record "NONE" and changes nothing. A key with an empty value counts as absent.
    // A section or key that the file would read back as another name (a key that is empty,
    // holds '=', begins with ';' or '[', or has blanks around it; a section holding ']' or with
    // blanks around it) is refused: false, nothing written, and the failure line says why.
    bool applyIniEntry(const char* file, const char* section, const char* key, const char* value,
                       int mode, char* record, int recordSize, UiHandler* handler,
                       bool isPath) override;
    bool restoreIniEntry(const char* record, UiHandler* handler) override;
    // Kinds kShortcutFile (a program with arguments and start folder), kShortcutUrl and
    // kShortcutUninstall (the uninstall command); any other kind answers false.
    bool createShortcut(int kind, const char* linkPath, const char* target, const char* description,
                        const char* arguments, const char* startPath, char* record, int recordSize,
                        UiHandler* handler) override;
    bool removeShortcut(const char* record, UiHandler* handler) override;
    // A program: the command line "\"path\" arguments" (at most 511 characters), not waited
    // for. A document: opened with the document opener.
    bool runProgram(const char* path, bool isDocument, const char* arguments) override;
    // The configFile option (empty when not given); false: the file is not required.
    bool getConfigFilePath(char* buffer, int size) override;
    // Nothing.
    void onFileInstalled(const char* path, const FileRecord& file) override;

    // The quoted program path and the arguments of the uninstall command (at most 511
    // characters each): "\"<UninstallCmd>\"" and "-uninstall=\"<InstallLogFile>\"
    // -uninstallApp=\"<full name>\"". False when a text is missing or does not fit.
    // *shellCommand (when given) receives the entry's "UninstallString", the same command as a
    // shell runs it as it stands: "\"<UninstallCmd>\" -uninstall=\"<InstallLogFile>\"
    // -uninstallApp=\"<full name>\"" with both paths native ('/' separators), each quoted text
    // with '"', '`', '$' and '\' escaped by a backslash (os::quoteShellWord).
    bool buildUninstallCommand(std::string& programPath, std::string& arguments,
                               std::string* shellCommand = nullptr);

    // Where messages for the user go (the program writes them to standard error and the debug
    // log); none until set.
    void setMessageSink(std::function<void(const std::string&)> sink) { sink_ = std::move(sink); }

private:
    // Hands the record of a change to recordChange, and to the caller's buffer when it fits; a
    // record longer than the buffer is kept whole where recordChange keeps records (the buffer
    // is then left empty), and fails elsewhere. False: the change must not be made.
    bool keepRecord(char* record, int recordSize, const std::string& text);

    uint32_t tempCounter_ = 0;
    int guiOption_ = 1;
    std::string configFile_;
    std::function<void(const std::string&)> sink_;
    std::string uninstallApp_;
    std::string leftovers_;
    bool entryReleased_ = false;
    os::registry::NameLock productLock_;
};
