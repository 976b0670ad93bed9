#pragma once
// The installer object: one per run. It holds everything the run knows (the payload archive,
// the installation description and its tables, the variables, the display elements of the page
// shown last, the action-log writer, the current page and the run's outcome), answers the
// front ends through InstallerInterface, and declares the platform operations that a platform
// layer fills in (the previous version, the uninstall entry, running programs, environment
// variables, .ini entries, shortcuts, starting programs and documents, the configuration file).
//
// Life of one run: construct; loadPayloadArchive (or, to uninstall, open the action log with
// it); runInstallation with the chosen front end; releaseArchive; read isCancelled and
// isFinished; destroy.
#include "installer/engine/InstallerInterface.h"
#include "installer/engine/Logger.h"
#include "installer/engine/PageElementTable.h"
#include "installer/engine/RunningAppsCheck.h"
#include "installer/engine/model/InstallationDescription.h"
#include "installer/engine/model/Variables.h"
#include "installer/engine/payload/PayloadArchive.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class ActionLogWriter;
class BackupFile;
class BufferedFile;
class RunFolderLock;
class RunRecords;
class UiHandler;
class XmlDocument;
struct RunFolder;

class Installer : public InstallerInterface {
public:
    // Environment modes of applyEnvironmentVariable.
    enum EnvironmentMode : int { kEnvReplace = 1, kEnvAppend = 2, kEnvInsert = 3 };
    // Shortcut kinds of createShortcut.
    enum ShortcutKind : int { kShortcutFile = 1, kShortcutUrl = 2, kShortcutUninstall = 3 };

    Installer();
    ~Installer() override;
    Installer(const Installer&) = delete;
    Installer& operator=(const Installer&) = delete;

    // --- InstallerInterface ---

    // The texts of ProductDesc's Fullname, MajorVersion, Website and Supportemail: -1 (buffer
    // empty) when the element is missing.
    int getFullName(char* buffer, int size) override;
    int getMajorVersion(char* buffer, int size) override;
    // MajorVersion.MinorVersion.MinestVersion; -1 as soon as one is missing, the buffer keeping
    // what was appended before it ("3." when only MinorVersion is missing).
    int getVersionString(char* buffer, int size) override;
    int getWebsite(char* buffer, int size) override;
    int getSupportEmail(char* buffer, int size) override;
    // The "AppIcon" entry; null when it is missing, does not inflate, or is too short for the
    // width x height pixels it declares (8 + w x h x 4 may exceed its inflated length by at most
    // 1024 bytes, which come back as zeros). The buffer always holds the whole picture.
    std::unique_ptr<unsigned char[]> getAppIcon() override;

    // The texts of Installation/Uninstall's InstallLogFile, InstallBackupFile, UninstallCmd and
    // UninstallXmlFile with references replaced: -1, buffer empty, when the element is missing
    // or a referenced variable does not exist (a name cut at the missing reference could name
    // another file).
    int getInstallLogFile(char* buffer, int size) override;
    int getInstallBackupFile(char* buffer, int size) override;
    int getUninstallCmd(char* buffer, int size) override;
    int getUninstallXmlFile(char* buffer, int size) override;

    // The last archive entry with exactly this key; null when there is none, it does not
    // inflate within its size + 1024 bytes, or the archive was released.
    std::unique_ptr<unsigned char[]> extractEntry(const char* key, uint32_t* length) override;

    PageRecord getPage(int index) override;
    int getPageCount() override;
    int getCurrentPageIndex() override;
    PageElementRecord getPageElement(int index) override;
    int getPageElementCount() override;
    // A field whose Condition is false comes back zero-filled with page -1, so no page shows
    // it (a malformed Condition counts as true).
    FieldRecord getField(int index) override;
    int getFieldCount() override;

    int isCancelled() override;
    int isFinished() override;
    // 1 when the run finished, was not cancelled and its copy page installed (or uninstalled)
    // everything.
    int isInstalled() override;

    int getVariable(const char* name, char* buffer, int size) override;
    int setVariable(const char* name, const char* value) override;

    // Navigation (PageRunner.cpp). runPage shows a page: -1 for an index outside the page table
    // or a null handler, nothing changed. next and back move to the nearest page whose Special is
    // 0, passing over pages whose Condition is false or whose hook agrees; next on the last page
    // runs the post-install actions (after a kept installation) and finishes the run; a page hook
    // that disagrees holds the wizard (-1). cancel asks the handler and sets cancelled on yes.
    int back(UiHandler* handler) override;
    int next(UiHandler* handler) override;
    int cancel(UiHandler* handler) override;
    int runPage(int index, UiHandler* handler) override;
    // The first and the last page whose Special is 0; -1 when there is none.
    int firstShownPage();
    int lastShownPage();

    // --- Platform operations ---

    // Whether a previous version is installed (default: false).
    virtual bool isPreviousVersionInstalled();
    // Starts the previous version's uninstaller and waits for it (default: true).
    virtual bool runPreviousUninstaller();
    // Writes the product's uninstall entry (default: true). A platform that fails says why in
    // uninstallEntryProblem().
    virtual bool writeUninstallEntry();
    const std::string& uninstallEntryProblem() const { return entryProblem_; }
    // Whether the product's uninstall entry is whole: it holds the command that removes the
    // product (default: isPreviousVersionInstalled()). A run is finished only once it is.
    virtual bool isUninstallEntryComplete();
    // Removes an uninstall entry of the product that is not whole (default: nothing, false).
    virtual bool removeIncompleteUninstallEntry();
    // Taken after the run folder's lock: the product's lock where every run of it meets, also
    // one whose state lives in another folder (the run folder's name is the key), waiting up to
    // waitMs, held until the installer goes. True when taken (default: true, there being no
    // such place); false with the reason.
    virtual bool lockProduct(const std::string& key, int waitMs, std::string* problem);
    // Called by the uninstall pass before it removes the files it runs from (the uninstaller,
    // its description and records) and then the folders that held them (innermost first; both
    // native paths), `failed` telling whether anything failed so far: true lets them go. The
    // default lets them go; an uninstall that owns an entry removes the entry first, or keeps
    // both after a failure.
    virtual bool releaseUninstallEntry(bool failed, const std::vector<std::string>& ownFiles,
                                       const std::vector<std::string>& ownFolders);
    // Called once those files are gone (default: nothing).
    virtual void ownFilesRemoved();
    // Whether a program with this file name is running.
    virtual bool isApplicationRunning(const char* programFileName) = 0;
    // The apply operations write the action-log record of what they changed into `record`
    // (recordSize bytes) and report one line to the handler; the restore operations receive
    // such a record back. False when the change failed.
    virtual bool applyEnvironmentVariable(const char* name, const char* value, int mode,
                                          char* record, int recordSize, UiHandler* handler,
                                          bool isPath) = 0;
    virtual bool restoreEnvironmentVariable(const char* record, UiHandler* handler) = 0;
    // Tells running programs that the environment changed.
    virtual bool broadcastEnvironmentChange() = 0;
    virtual bool applyIniEntry(const char* file, const char* section, const char* key,
                               const char* value, int mode, char* record, int recordSize,
                               UiHandler* handler, bool isPath) = 0;
    virtual bool restoreIniEntry(const char* record, UiHandler* handler) = 0;
    virtual bool createShortcut(int kind, const char* linkPath, const char* target,
                                const char* description, const char* arguments,
                                const char* startPath, char* record, int recordSize,
                                UiHandler* handler) = 0;
    virtual bool removeShortcut(const char* record, UiHandler* handler) = 0;
    // Starts a program with its arguments (may be null), or opens a document with its
    // associated application; not waited for.
    virtual bool runProgram(const char* path, bool isDocument, const char* arguments) = 0;
    // Starts a program with its arguments (may be null) and waits at most timeoutMs for it to
    // end: 0 when it ended, 1 when it still runs after the time, -1 when it could not be started.
    // The default starts it directly (never through a shell).
    virtual int runProgramAndWait(const char* path, const char* arguments, uint32_t timeoutMs);
    // Fills the configuration file's path; answers whether the file is required.
    virtual bool getConfigFilePath(char* buffer, int size) = 0;
    // Called after each installed file (default: nothing).
    virtual void onFileInstalled(const char* path, const FileRecord& file);
    // The folder where a run of this product keeps its action log and backup file until it ends
    // (RunFolder.h). False with the reason when there is none to be had.
    virtual bool getRunFolder(const char* productName, RunFolder& run, std::string* problem);

    // The apply operations call this with the record they built, once it is complete and before
    // they change anything; false means the change must not be made (its record could not be
    // kept). Outside the install driver's passes it answers true and does nothing.
    bool recordChange(const char* record);
    // Whether recordChange keeps the records now (inside the passes): it takes a record of any
    // length, also one that does not fit the buffer the operation was given.
    bool recordsChanges() const;

    // Platform operations that replace a whole file at a name of their own (a shortcut) call
    // this with the new content before they write it. kNameFree: nothing is at the name.
    // kNameSaved: what is there (a file or a link) went to the backup file, with the new
    // content's check sum, so that the uninstall puts it back unless the user changed the new
    // file since. kNameRefused: it could not be saved, and nothing may be written there. Outside
    // the install driver's passes nothing is recorded and the answer is kNameFree. Saving lists
    // "Back up <path>" or the failure.
    enum NameState : int { kNameFree, kNameSaved, kNameRefused };
    NameState saveBeforeReplacing(const char* path, const std::string& content, UiHandler* handler);

    // --- The run ---

    // Loads the payload archive (mode 0) or opens the action log to uninstall from (any other
    // mode); codes as PayloadArchive::loadPayloadArchive.
    int loadPayloadArchive(const char* fileName, uint32_t archiveOffset, int mode);
    // Frees the archive image and closes the action log being read. Always 0.
    int releaseArchive();

    // Reads the description ("install.xml" of the archive, or, when uninstalling, the file
    // named by the action log's first line), builds the tables, sets the default values and
    // runs the handler (run, then close). Progress and errors go to `logger` when given, one
    // line each. 0, the handler's non-zero result, or -1 when the run cannot start (no handler,
    // no description, no ProductDesc, no dialog set, default values failed).
    int runInstallation(UiHandler* handler, Logger* logger);
    // Why the run could not start or the package could not be read, in words for the user
    // (empty when nothing failed that way).
    const std::string& failureReason() const { return failureReason_; }
    void setFailureReason(std::string reason) { failureReason_ = std::move(reason); }

    // The default values: the description's DefValues and then, unless uninstalling, those of
    // the configuration file named by getConfigFilePath. -1 when the description has no
    // DefValues, when a configuration file that loads has none, or when a required
    // configuration file cannot be loaded (the handler is then told so with an OK box).
    int initDefaultValues(UiHandler* handler);
    // The DefValues of one document (DefaultValues.h): 0, or -1 when it has none.
    int readDefValues(XmlDocument& document);

    // Runs the actions of every description element with this name ("PostInstall" or
    // "PreUninstall"), in document order, each element's RunProgram and OpenDocument children
    // from the last to the first. A child without text or whose Condition is false is skipped,
    // and so is one whose path or arguments name a variable that does not exist or do not fit
    // 511 characters. Paths have their separator runs collapsed. Pre-uninstall programs are
    // waited for, each at most preUninstallWait(); one that has not ended by then, or could not
    // start, is reported to the handler (may be null) and the run goes on. Always 0.
    int runActions(UiHandler* handler, const char* elementName);
    uint32_t preUninstallWait() const { return preUninstallWaitMs_; }
    void setPreUninstallWait(uint32_t milliseconds) { preUninstallWaitMs_ = milliseconds; }
    // How long an installation waits for another run of the same product to end before it
    // refuses to start (RunFolderLock); 30 s unless set.
    int runLockWait() const { return runLockWaitMs_; }
    void setRunLockWait(int milliseconds) { runLockWaitMs_ = milliseconds; }

    // Variables.h and Condition.h over this installer's variables.
    int expandVariables(const char* source, char* output, int size);
    int evaluateCondition(const char* text);
    // VariableLog.h over the action log being read.
    int readVariablesFromLog();

    // --- Install driver (InstallDriver.cpp, InstallPasses.cpp) ---

    // Installs everything the description names, recording each change in the action log and
    // the old content of overwritten files in the backup file (ActionLog.h, BackupFile.h), both
    // under temporary names until the end. After a failure the handler is asked whether to undo;
    // yes undoes at once. 0 when the run ended with its changes kept (with or without failures);
    // -1 when the user refused at a previous-version prompt (cancelled is set), no temporary name
    // could be had, after an undo, or without a handler. The second argument has no effect.
    // A file is not written at all, and the run counts as failed, when its destination names a
    // missing variable or does not fit, its entry cannot be extracted, or its content's
    // references cannot all be expanded within 511 characters.
    int performInstall(UiHandler* handler, int unused);
    // The inflated data of the last archive entry with this key (a NUL behind them) and their
    // count: 0, or -1 (data null) when the key is missing or the data do not inflate.
    int extractEntryData(const char* key, int32_t* size, std::unique_ptr<unsigned char[]>& data);
    // "NUMVARS\t<n>" and one "VAR\t<name>\t<value>" line per variable, in table order; a
    // variable holding a control character is left out (and not counted). 0, or -1 when the log
    // could not be written.
    int writeVariablesToLog(ActionLogWriter& log);
    // The environment variables, .ini entries and shortcuts of the description, each change
    // recorded in the log before it is made: 0, or 1 when at least one failed.
    int installEnvironment(ActionLogWriter& log, UiHandler* handler);
    int installIniEntries(ActionLogWriter& log, UiHandler* handler);
    int installShortcuts(ActionLogWriter& log, UiHandler* handler);
    // Records the directories of the path (ending with a separator) that are missing, then makes
    // them; after a failure the record names what was made. False when they could not all be
    // made or recorded.
    bool recordedDirectories(ActionLogWriter& log, const char* directory);
    // Undoes what an interrupted run of this product left in its run folder, when the handler
    // agrees (otherwise it is kept aside), and removes the files a dead run left beside the
    // ones it changed. The caller holds the run folder's lock. 0, or -1 (failureReason says
    // why) when the old content of a file could not be put back: the records then stay where
    // they are, and the installation must not go on over them.
    int recoverUnfinishedRun(UiHandler* handler, const RunFolder& run);

    // --- Uninstall (Uninstall.cpp) ---

    // Undoes an installation from the action log being read (from its current position) and its
    // backup file (the path given, or else the log's next line): variables, pre-uninstall
    // actions, restore of overwritten files, deletion of created files and undo of the
    // environment, .ini and shortcut changes in log order, then the created directories from
    // the innermost outwards. The handler may be null. 0; -1 when a file could not be deleted,
    // a directory could not be removed, or no action log is open.
    int uninstallFromLog(UiHandler* handler, const char* backupPath);
    // Whether the last uninstallFromLog could not put back every overwritten file's old content
    // (or could not use the backup at all): its records must then be kept.
    bool restoreFailed() const { return restoreFailed_; }

    // --- State shared with the page runner, the install driver and the uninstall pass ---

    // True when the run uninstalls (an action log is open for reading).
    bool isUninstalling() { return archive_.uninstallFile() != nullptr; }
    PayloadArchive& archive() { return archive_; }
    InstallationDescription& description() { return description_; }
    VariableTable& variables() { return variables_; }
    PageElementTable& pageElements() { return elements_; }
    FileLogger& actionLog() { return actionLog_; }

    void setCurrentPage(int page) { currentPage_ = page; }
    void setCancelled(bool cancelled) { cancelled_ = cancelled ? 1 : 0; }
    void setFinished(bool finished) { finished_ = finished ? 1 : 0; }
    // What installResult holds from the start of a run until a copy page has run: nothing
    // installed yet, so no post-install action runs and the run does not count as installed.
    static constexpr int kNothingInstalled = -100;
    // kNothingInstalled (0 outside a run, and in a run whose pages have no copy page) until a
    // copy page has run, then the install driver's or the uninstall pass's result.
    int installResult() const { return installResult_; }
    // True once the install driver has undone a failed installation at the user's request.
    bool wasUndone() const { return undone_; }
    // True when the install driver refused to go on before its first change (failureReason
    // says why).
    bool refusedBeforeChange() const { return refusedBeforeChange_; }
    void setInstallResult(int result) { installResult_ = result; }

private:
    int productText(const char* path, char* buffer, int size);
    int uninstallText(const char* path, char* buffer, int size);
    int readDescription(Logger* logger, std::unique_ptr<char[]>& text);
    // Whether the run's pages have a copy page; whether the description has files, environment
    // variables, .ini entries or shortcuts for one to install.
    bool hasCopyPage();
    bool hasInstallWork();
    // Install driver helpers: performInstall's phases, in their order. Each phase that answers
    // false has told the user why (and kept the reason), and the run ends there.
    // The places the uninstall entry names are ones it can act on, and no folder's name holds a
    // backslash.
    bool placesAreUsable(UiHandler* ui);
    // The product's run folder, locked for this run, with what an interrupted run left undone.
    bool takeRunFolder(UiHandler* ui, const char* name, RunFolder& run, RunFolderLock& lock);
    // A previous version is uninstalled when the user agrees (or goes on without it).
    bool previousVersionRemoved(UiHandler* ui, const char* name);
    // The action log and the backup file in the run folder, the log's head on the device.
    bool startRecords(UiHandler* ui, const RunFolder& run, ActionLogWriter& log,
                      BackupFile& backup);
    // The files, then the environment, .ini and shortcut passes: true when anything failed.
    bool installEverything(UiHandler* ui, ActionLogWriter& log, BackupFile& backup);
    // Keeps the run, or after a failure undoes it when the user agrees: performInstall's result.
    int finishInstall(UiHandler* ui, const RunFolder& run, const char* name, bool failed);
    // Undoes the run from its log at once; its records go, unless saved content could not all be
    // put back.
    void undoInstall(UiHandler* ui, const RunFolder& run, const char* name,
                     std::unique_ptr<BufferedFile> log);
    void refuseInstall(UiHandler* ui, const std::string& reason, const char* format,
                       const std::string& detail);
    template <typename Apply>
    bool recordedChange(ActionLogWriter& log, const char* keyword, char* record, UiHandler* handler,
                        Apply apply);
    // Page runner helpers.
    bool pageIsPassedOver(int index, UiHandler* handler);
    void buildPageElements(int page);
    void fillRunningApps(int page, UiHandler* handler);

    PayloadArchive archive_;
    InstallationDescription description_;
    VariableTable variables_;
    PageElementTable elements_;
    FileLogger actionLog_;
    int currentPage_ = -1;
    int cancelled_ = 0;
    int finished_ = 0;
    int installResult_ = 0;
    uint32_t preUninstallWaitMs_ = 60000;
    int runLockWaitMs_ = 30000;
    bool restoreFailed_ = false;
    // Set once a copy page has run: Back never returns to it or to a page before it.
    bool copyPageRan_ = false;
    // The run's durable record keeper (RunRecords.h): the change the passes are recording, the
    // run's backup file, the records' places at the end and the recovery of an interrupted run.
    friend class RunRecords;
    std::unique_ptr<RunRecords> records_;
    // Set while the uninstall pass undoes an interrupted run, whose log may name files it was
    // about to make and never made.
    bool undoingUnfinishedRun_ = false;
    bool undone_ = false;
    bool refusedBeforeChange_ = false;
    std::string failureReason_;

protected:
    std::string entryProblem_;

private:
    // The hook of RunningApps pages; it lists the programs of the one run last.
    RunningAppsCheck runningApps_;
};
