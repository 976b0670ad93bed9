/*
 * Implements the scripted platform operations. Each override records its name and arguments, with
 * texts through the shared textArg, handlers as "ui" or "null" and flags as 1 or 0, then returns a
 * field set by the test. The three apply operations for environment variables, ini entries and
 * shortcuts share scriptedApply. It fills the caller's record buffer from applyRecord and, unless
 * applyRecord is "NONE" or callsRecordHook is off, passes the record to recordChange before
 * succeeding. Restores and removals return restoreAnswer, and getConfigFilePath copies
 * configFilePath the same truncating way.
 */
#include "ScriptedInstaller.h"

#include "RecordingUiHandler.h"

#include <algorithm>
#include <cstring>

namespace qktest {

namespace {

std::string flag(bool value) {
    return value ? "1" : "0";
}

// Only whether a handler was passed is logged, not which one, so expected lines stay fixed
// strings.
std::string handlerArg(const UiHandler* handler) {
    return handler ? "ui" : "null";
}

} // namespace

// Copies at most recordSize - 1 characters and always terminates. For example, a 5-character
// applyRecord into a 4-byte buffer keeps 3 characters and a NUL. A null buffer or a size of zero
// or less is left untouched.
void ScriptedInstaller::fillRecord(char* record, int recordSize) const {
    if (record == nullptr || recordSize <= 0)
        return;
    const size_t n = std::min(applyRecord.size(), static_cast<size_t>(recordSize - 1));
    std::memcpy(record, applyRecord.data(), n);
    record[n] = '\0';
}

bool ScriptedInstaller::isPreviousVersionInstalled() {
    record("isPreviousVersionInstalled", {});
    return previousVersionInstalled;
}
bool ScriptedInstaller::runPreviousUninstaller() {
    record("runPreviousUninstaller", {});
    return previousUninstallerStarted;
}
bool ScriptedInstaller::writeUninstallEntry() {
    record("writeUninstallEntry", {});
    return uninstallEntryWritten;
}
bool ScriptedInstaller::isApplicationRunning(const char* programFileName) {
    record("isApplicationRunning", {textArg(programFileName)});
    // A null name is never reported as running; other names must match an entry of runningPrograms
    // exactly.
    return programFileName != nullptr && runningPrograms.count(programFileName) > 0;
}
bool ScriptedInstaller::applyEnvironmentVariable(const char* name, const char* value, int mode,
                                                 char* record, int recordSize, UiHandler* handler,
                                                 bool isPath) {
    // Written as this->record because the parameter named record hides the member function.
    this->record("applyEnvironmentVariable",
                 {textArg(name), textArg(value), std::to_string(mode), std::to_string(recordSize),
                  handlerArg(handler), flag(isPath)});
    return scriptedApply(record, recordSize);
}
bool ScriptedInstaller::restoreEnvironmentVariable(const char* record, UiHandler* handler) {
    this->record("restoreEnvironmentVariable", {textArg(record), handlerArg(handler)});
    return restoreAnswer;
}
bool ScriptedInstaller::broadcastEnvironmentChange() {
    record("broadcastEnvironmentChange", {});
    return broadcastAnswer;
}
bool ScriptedInstaller::applyIniEntry(const char* file, const char* section, const char* key,
                                      const char* value, int mode, char* record, int recordSize,
                                      UiHandler* handler, bool isPath) {
    this->record("applyIniEntry", {textArg(file), textArg(section), textArg(key), textArg(value),
                                   std::to_string(mode), std::to_string(recordSize),
                                   handlerArg(handler), flag(isPath)});
    return scriptedApply(record, recordSize);
}
bool ScriptedInstaller::restoreIniEntry(const char* record, UiHandler* handler) {
    this->record("restoreIniEntry", {textArg(record), handlerArg(handler)});
    return restoreAnswer;
}
bool ScriptedInstaller::createShortcut(int kind, const char* linkPath, const char* target,
                                       const char* description, const char* arguments,
                                       const char* startPath, char* record, int recordSize,
                                       UiHandler* handler) {
    this->record("createShortcut", {std::to_string(kind), textArg(linkPath), textArg(target),
                                    textArg(description), textArg(arguments), textArg(startPath),
                                    std::to_string(recordSize), handlerArg(handler)});
    return scriptedApply(record, recordSize);
}
bool ScriptedInstaller::removeShortcut(const char* record, UiHandler* handler) {
    this->record("removeShortcut", {textArg(record), handlerArg(handler)});
    return restoreAnswer;
}
bool ScriptedInstaller::scriptedApply(char* record, int recordSize) {
    // With applyAnswer false the apply fails before the buffer is filled or recordChange is
    // called.
    if (!applyAnswer)
        return false;
    fillRecord(record, recordSize);
    // As the platform does: the record goes to the log before the change is made.
    if (callsRecordHook && applyRecord != "NONE" && !recordChange(record))
        return false;
    return true;
}
int ScriptedInstaller::runProgramAndWait(const char* path, const char* arguments,
                                         uint32_t timeoutMs) {
    // The timeout is logged in decimal milliseconds, so tests can check the exact wait the engine
    // asked for.
    record("runProgramAndWait", {textArg(path), textArg(arguments), std::to_string(timeoutMs)});
    return waitAnswer;
}
bool ScriptedInstaller::runProgram(const char* path, bool isDocument, const char* arguments) {
    record("runProgram", {textArg(path), flag(isDocument), textArg(arguments)});
    return runProgramAnswer;
}
bool ScriptedInstaller::getConfigFilePath(char* buffer, int size) {
    record("getConfigFilePath", {std::to_string(size)});
    if (buffer != nullptr && size > 0) {
        // Truncated to size - 1 characters and terminated. An empty configFilePath gives an empty
        // string.
        const size_t n = std::min(configFilePath.size(), static_cast<size_t>(size - 1));
        std::memcpy(buffer, configFilePath.data(), n);
        buffer[n] = '\0';
    }
    // The answer depends only on configFileRequired, whatever the path holds; the run decides on
    // its own whether the file exists.
    return configFileRequired;
}
void ScriptedInstaller::onFileInstalled(const char* path, const FileRecord& file) {
    // archiveKey is logged directly rather than through textArg, so it must not be null here.
    record("onFileInstalled", {textArg(path), file.archiveKey});
}

} // namespace qktest
