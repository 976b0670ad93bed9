#include "installer/windows/WindowsInstaller.h"

#include "installer/engine/EngineText.h"
#include "installer/windows/ReportLine.h"

#include "installer/engine/records/RunFolder.h"
#include "installer/engine/records/StagedFile.h"
#include "installer/engine/records/UninstallLeftovers.h"

#include "platform/os/CommandLine.h"
#include "platform/os/File.h"
#include "platform/os/FileOps.h"
#include "platform/os/LastError.h"
#include "platform/os/NamedEvent.h"
#include "platform/os/Process.h"
#include "platform/os/ProcessList.h"
#include "platform/os/Registry.h"
#include "platform/os/RegistryStore.h"
#include "platform/os/Sleep.h"
#include "platform/os/SystemPaths.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr int kTextSize = 512;
constexpr size_t kMaxText = 511;
constexpr uint32_t kStartWaitMs = 2000;
constexpr uint32_t kEndWaitMs = 120000;

void copyBounded(char* buffer, int size, const std::string& text) {
    if (buffer == nullptr || size <= 0)
        return;
    const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

bool keyExists(const std::string& path) {
    os::RegistryKey key;
    return key.open(os::RegistryHive::LocalMachine, path.c_str(), os::KEY_READ) ==
           os::ERROR_SUCCESS;
}

// The keys above `path` (below the hive's root) that do not exist yet, shallowest first.
std::vector<std::string> missingParents(const std::string& path) {
    std::vector<std::string> missing;
    for (size_t end = path.find('\\'); end != std::string::npos; end = path.find('\\', end + 1)) {
        const std::string parent = path.substr(0, end);
        if (!missing.empty() || !keyExists(parent))
            missing.push_back(parent);
    }
    return missing;
}

// Records which keys the entry is about to make, before it makes them. A list that cannot be
// written is removed: an old one could name keys another product made since.
void recordEntryKeys(const RunFolder& run, const std::vector<std::string>& keys) {
    std::string list;
    for (const std::string& key : keys)
        list += key + "\n";
    StagedFile staged;
    if (!staged.begin(run.entryKeys.c_str()) || !staged.write(list.data(), list.size()) ||
        !staged.commitOver(0600))
        os::deleteFile(run.entryKeys.c_str());
}

// Takes away, deepest first, the keys the entry made that nothing else has filled since.
void removeEntryKeys(const RunFolder& run) {
    if (!isPrivateFile(run.entryKeys.c_str(), nullptr))
        return;
    std::ifstream in(run.entryKeys);
    std::vector<std::string> keys;
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            keys.push_back(line);
    in.close();
    os::RegistryKey root;
    if (root.open(os::RegistryHive::LocalMachine, "", os::KEY_WRITE) == os::ERROR_SUCCESS) {
        for (auto it = keys.rbegin(); it != keys.rend(); ++it) {
            if (root.deleteEmptySubKey(it->c_str()) != os::ERROR_SUCCESS)
                break; // what holds something keeps its parents too
        }
    }
    os::deleteFile(run.entryKeys.c_str());
}

} // namespace

WindowsInstaller::WindowsInstaller(int guiOption, const char* configFile) : guiOption_(guiOption) {
    if (configFile != nullptr)
        configFile_.assign(configFile, strnlen(configFile, kMaxText));
}

WindowsInstaller::~WindowsInstaller() = default;

int WindowsInstaller::makeTempFileName(char* buffer, int /*size*/) {
    ++tempCounter_;
    // Never a fixed name in the shared temporary folder: the run's own folder, and the name
    // claimed there at once.
    const std::string folder = os::runTempFolder();
    if (folder.empty() || folder.size() > 255)
        return -1;
    if (os::getTempFileName(folder.c_str(), "qninstall", tempCounter_, buffer) == 0)
        return -1;
    return os::createPrivateFile(buffer, true) ? 0 : -1;
}

bool WindowsInstaller::isPreviousVersionInstalled() {
    char name[kTextSize];
    if (getFullName(name, sizeof name) != 0)
        return false;
    os::RegistryKey uninstall;
    if (uninstall.open(os::RegistryHive::LocalMachine, kUninstallKey, os::KEY_READ) !=
        os::ERROR_SUCCESS)
        return false;
    os::RegistryKey product;
    return product.open(uninstall, name, os::KEY_READ) == os::ERROR_SUCCESS;
}

bool WindowsInstaller::runPreviousUninstaller() {
    char name[kTextSize];
    if (getFullName(name, sizeof name) != 0)
        return false;
    // A command is run only from a store that no one else could have written (such a store
    // gives no values at all).
    std::string problem;
    if (os::registry::checkTrusted(problem) != os::ERROR_SUCCESS) {
        if (sink_)
            sink_(
                "not running the previous version's uninstaller: " +
                (problem.empty() ? std::string("the registry store cannot be checked") : problem));
        return false;
    }
    os::RegistryKey uninstall;
    os::RegistryKey product;
    if (uninstall.open(os::RegistryHive::LocalMachine, kUninstallKey, os::KEY_READ) !=
            os::ERROR_SUCCESS ||
        product.open(uninstall, name, os::KEY_READ) != os::ERROR_SUCCESS)
        return false;
    // The command is read whole, whatever its length.
    uint32_t type = 0;
    uint32_t size = 0;
    if (product.queryValue("UninstallString", &type, nullptr, &size) != os::ERROR_SUCCESS ||
        type != os::REG_SZ)
        return false;
    std::vector<char> data(size + 1, '\0');
    if (product.queryValue("UninstallString", &type, data.data(), &size) != os::ERROR_SUCCESS)
        return false;
    // The entry holds a command a shell runs as it stands; it is read the same way here.
    std::vector<std::string> command =
        os::splitShellCommand(std::string(data.data(), strnlen(data.data(), size)).c_str());
    if (guiOption_ == 0)
        command.push_back("-gui=0");

    // The waits below end on the uninstaller's signals alone: an event another user made could
    // be signalled by that user at any time, and is replaced; one that cannot be is refused.
    os::NamedEvent started;
    os::NamedEvent ended;
    for (auto [event, name] : {std::pair{&started, kStartEvent}, std::pair{&ended, kEndEvent}}) {
        if (!event->create(name)) {
            if (sink_)
                sink_(std::string("not running the previous version's uninstaller: the event ") +
                      name + " cannot be made" +
                      (os::getLastError() == os::ERROR_ACCESS_DENIED
                           ? " (another user holds its name)"
                           : ""));
            return false;
        }
    }
    // The program runs as this user: it must be one that no other user could have put or
    // changed there, and what was checked is what runs.
    std::string why;
    const bool running = os::startTrustedProgram(command, nullptr, nullptr, &why);
    if (!running && sink_)
        sink_("not running the previous version's uninstaller: " + why);
    if (running && started.wait(kStartWaitMs))
        ended.wait(kEndWaitMs);
    return running;
}

bool WindowsInstaller::buildUninstallCommand(std::string& programPath, std::string& arguments,
                                             std::string* shellCommand) {
    char command[kTextSize];
    char log[kTextSize];
    char name[kTextSize];
    if (getUninstallCmd(command, sizeof command) != 0 || getInstallLogFile(log, sizeof log) != 0 ||
        getFullName(name, sizeof name) != 0)
        return false;
    // The entry's command is run by shells and scripts as it stands: the program by its own
    // name, each value quoted by the shell's rules.
    if (shellCommand != nullptr)
        *shellCommand = os::quoteShellWord(os::toNativePath(command)) +
                        " -uninstall=" + os::quoteShellWord(os::toNativePath(log)) +
                        " -uninstallApp=" + os::quoteShellWord(name);
    // The program's quotes hold no escapes: a path with a quote cannot be named.
    if (std::strchr(command, '"') != nullptr) {
        entryProblem_ = std::string("the uninstall program's path ") + command +
                        " holds a '\"', which its command cannot carry";
        return false;
    }
    std::string program = std::string("\"") + command + "\"";
    // The values are quoted so that the command line gives each back whole; for texts without
    // '"' and without a trailing '\\' these are the plain quotes.
    std::string args = "-uninstall=" + os::quoteCommandLineArgument(log) +
                       " -uninstallApp=" + os::quoteCommandLineArgument(name);
    if (program.size() > kMaxText || args.size() > kMaxText) {
        entryProblem_ =
            "the uninstall command is longer than " + std::to_string(kMaxText) + " characters";
        return false;
    }
    programPath = std::move(program);
    arguments = std::move(args);
    return true;
}

bool WindowsInstaller::writeUninstallEntry() {
    std::string program;
    std::string arguments;
    std::string uninstallString;
    if (!buildUninstallCommand(program, arguments, &uninstallString))
        return false;
    char name[kTextSize];
    char version[kTextSize];
    char website[kTextSize];
    if (getFullName(name, sizeof name) != 0)
        return false;
    // The version and the web site are only shown in the entry: a description without them
    // still gets the command that removes what it installed (empty texts instead).
    getVersionString(version, sizeof version);
    getWebsite(website, sizeof website);
    // One change of the store: a run that dies meanwhile leaves either no entry or a whole one,
    // never a key without the command that removes the product.
    auto text = [](const char* value) { return std::string(value) + '\0'; };
    const std::vector<os::RegistryValueData> values = {
        {"DisplayIcon", os::REG_SZ, text(program.c_str())},
        {"DisplayName", os::REG_SZ, text(name)},
        {"DisplayVersion", os::REG_SZ, text(version)},
        {"HelpLink", os::REG_SZ, text(website)},
        {"Publisher", os::REG_SZ, text("Dravo Group Ltd")},
        {"UninstallString", os::REG_SZ, text(uninstallString.c_str())},
    };
    // A name holding '\\' would name a key below another one, which its uninstall could not
    // take away.
    if (std::strchr(name, '\\') != nullptr) {
        entryProblem_ = std::string("the product name ") + name +
                        " holds a '\\', which an uninstall entry's name cannot carry";
        return false;
    }
    const std::string productPath = std::string(kUninstallKey) + "\\" + name;
    // The keys the entry makes on its way are recorded first; a key that already exists (an
    // entry of an earlier install) keeps the record that install made.
    RunFolder run;
    const bool haveRun = !keyExists(productPath) && getRunFolder(name, run, nullptr);
    if (haveRun)
        recordEntryKeys(run, missingParents(productPath));
    os::RegistryKey product;
    const uint32_t code = product.createWithValues(os::RegistryHive::LocalMachine,
                                                   productPath.c_str(), os::KEY_WRITE, values);
    if (code != os::ERROR_SUCCESS) {
        if (haveRun)
            os::deleteFile(run.entryKeys.c_str());
        entryProblem_ = "the registry store " + os::registry::rootFolder() +
                        " cannot be written (error " + std::to_string(code) + ")";
        return false;
    }
    return true;
}

bool WindowsInstaller::isUninstallEntryComplete() {
    char name[kTextSize];
    if (getFullName(name, sizeof name) != 0)
        return false;
    os::RegistryKey product;
    if (product.open(os::RegistryHive::LocalMachine,
                     (std::string(kUninstallKey) + "\\" + name).c_str(),
                     os::KEY_READ) != os::ERROR_SUCCESS)
        return false;
    uint32_t type = 0;
    uint32_t size = 0;
    return product.queryValue("UninstallString", &type, nullptr, &size) == os::ERROR_SUCCESS &&
           type == os::REG_SZ && size > 1;
}

bool WindowsInstaller::removeIncompleteUninstallEntry() {
    char name[kTextSize];
    if (getFullName(name, sizeof name) != 0 || std::strchr(name, '\\') != nullptr)
        return false;
    if (!isPreviousVersionInstalled() || isUninstallEntryComplete())
        return false;
    os::RegistryKey uninstall;
    return uninstall.open(os::RegistryHive::LocalMachine, kUninstallKey, os::KEY_WRITE) ==
               os::ERROR_SUCCESS &&
           uninstall.deleteSubKey(name) == os::ERROR_SUCCESS;
}

bool WindowsInstaller::lockProduct(const std::string& key, int waitMs, std::string* problem) {
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const uint32_t code = productLock_.tryLock(key);
        if (code == os::ERROR_SUCCESS)
            return true;
        const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(
                                std::chrono::steady_clock::now() - start)
                                .count();
        if (code != os::ERROR_SHARING_VIOLATION || waited >= waitMs) {
            if (problem)
                *problem = code == os::ERROR_SHARING_VIOLATION
                               ? "another run holds the product's lock in the registry store " +
                                     os::registry::rootFolder()
                               : "cannot lock the product in the registry store " +
                                     os::registry::rootFolder() + " (error " +
                                     std::to_string(code) + ")";
            return false;
        }
        os::sleep(20);
    }
}

bool WindowsInstaller::releaseUninstallEntry(bool failed, const std::vector<std::string>& ownFiles,
                                             const std::vector<std::string>& ownFolders) {
    if (uninstallApp_.empty())
        return true;
    if (failed)
        return false;
    RunFolder run;
    if (!getRunFolder(uninstallApp_.c_str(), run, nullptr) ||
        !writeUninstallLeftovers(run, ownFiles, ownFolders))
        return false;
    leftovers_ = run.leftovers;
    // A name holding '\\' would name another key.
    os::RegistryKey uninstall;
    entryReleased_ = uninstallApp_.find('\\') == std::string::npos &&
                     uninstall.open(os::RegistryHive::LocalMachine, kUninstallKey, os::KEY_WRITE) ==
                         os::ERROR_SUCCESS &&
                     uninstall.deleteSubKey(uninstallApp_.c_str()) == os::ERROR_SUCCESS;
    if (entryReleased_)
        removeEntryKeys(run);
    return entryReleased_;
}

void WindowsInstaller::ownFilesRemoved() {
    if (!leftovers_.empty())
        os::deleteFile(leftovers_.c_str());
}

bool WindowsInstaller::keepRecord(char* record, int recordSize, const std::string& text) {
    if (winreport::storeRecord(record, recordSize, text))
        return recordChange(record);
    // A user's value of any length is carried whole: were the record cut to the buffer, the
    // user's value would decide whether the package can be installed.
    if (!recordsChanges())
        return false;
    if (record != nullptr && recordSize > 0)
        record[0] = '\0';
    return recordChange(text.c_str());
}

bool WindowsInstaller::isApplicationRunning(const char* programFileName) {
    if (programFileName == nullptr)
        return false;
    std::vector<int> ids;
    if (!os::enumerateProcesses(ids))
        return false;
    for (int id : ids) {
        std::string name;
        if (os::processModuleBaseName(id, name) && name.size() <= kMaxText &&
            engine::equalsNoCase(name.c_str(), programFileName))
            return true;
    }
    return false;
}

bool WindowsInstaller::runProgram(const char* path, bool isDocument, const char* arguments) {
    if (path == nullptr)
        return false;
    if (isDocument)
        return os::openDocument(path, nullptr);
    // The path is never put into a command line to be split again: a '"' in it (from a
    // variable's value) would end it there and start another program.
    return os::startProgramWithArguments(path, arguments, nullptr, nullptr);
}

bool WindowsInstaller::getConfigFilePath(char* buffer, int size) {
    copyBounded(buffer, size, configFile_);
    return false;
}

void WindowsInstaller::onFileInstalled(const char* /*path*/, const FileRecord& /*file*/) {}
