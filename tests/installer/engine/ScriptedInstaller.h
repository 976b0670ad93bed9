#pragma once
// An installer whose platform operations are scripted for the engine's tests: each call is
// logged in order as "name(arg, arg)" (null texts as "null", flags as 0 or 1) and answers what
// the test set beforehand. The apply operations copy applyRecord into their record buffer.
#include "CallLog.h"
#include "installer/engine/Installer.h"

#include <set>
#include <string>
#include <vector>

namespace qktest {

class ScriptedInstaller : public Installer, public CallLog {
public:
    bool previousVersionInstalled = false;
    bool previousUninstallerStarted = true;
    bool uninstallEntryWritten = true;
    std::set<std::string> runningPrograms;
    bool applyAnswer = true;
    std::string applyRecord = "NONE";
    bool restoreAnswer = true;
    bool broadcastAnswer = true;
    bool runProgramAnswer = true;
    // The apply operations hand their record to recordChange before "changing" anything.
    bool callsRecordHook = true;
    // What runProgramAndWait answers (0 ended, 1 still running, -1 not started).
    int waitAnswer = 0;
    std::string configFilePath;
    bool configFileRequired = false;

    bool isPreviousVersionInstalled() override;
    bool runPreviousUninstaller() override;
    bool writeUninstallEntry() override;
    bool isApplicationRunning(const char* programFileName) override;
    bool applyEnvironmentVariable(const char* name, const char* value, int mode, char* record,
                                  int recordSize, UiHandler* handler, bool isPath) override;
    bool restoreEnvironmentVariable(const char* record, UiHandler* handler) override;
    bool broadcastEnvironmentChange() override;
    bool applyIniEntry(const char* file, const char* section, const char* key, const char* value,
                       int mode, char* record, int recordSize, UiHandler* handler,
                       bool isPath) override;
    bool restoreIniEntry(const char* record, UiHandler* handler) override;
    bool createShortcut(int kind, const char* linkPath, const char* target, const char* description,
                        const char* arguments, const char* startPath, char* record, int recordSize,
                        UiHandler* handler) override;
    bool removeShortcut(const char* record, UiHandler* handler) override;
    bool runProgram(const char* path, bool isDocument, const char* arguments) override;
    int runProgramAndWait(const char* path, const char* arguments, uint32_t timeoutMs) override;
    bool getConfigFilePath(char* buffer, int size) override;
    void onFileInstalled(const char* path, const FileRecord& file) override;

private:
    void fillRecord(char* record, int recordSize) const;
    bool scriptedApply(char* record, int recordSize);
};

} // namespace qktest
