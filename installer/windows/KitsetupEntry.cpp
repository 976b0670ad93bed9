#include "installer/windows/KitsetupEntry.h"

#include "installer/windows/WindowsInstaller.h"

#include "installer/engine/payload/PayloadArchive.h"
#include "installer/engine/records/RunFolder.h"
#include "installer/engine/records/UninstallLeftovers.h"

#include "platform/os/CommandLine.h"
#include "platform/os/File.h"
#include "platform/os/FileOps.h"
#include "platform/os/NamedEvent.h"
#include "platform/os/NamedFiles.h"
#include "platform/os/Process.h"
#include "platform/os/Registry.h"
#include "platform/os/RegistryStore.h"
#include "platform/os/SystemPaths.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

const char* const kKitsetupUsage =
    "Usage: kitsetup [-gui=0] [-quiet=1] [-bin=<package>] [-configFile=<file>] [-debug=1]\n"
    "       kitsetup -uninstall=<action log> -uninstallApp=<product name> [-gui=0]\n"
    "\n"
    "Installs the product packed into this program (or into the -bin file): with the wizard\n"
    "window, or with -gui=0 from the console; -quiet=1 asks nothing and answers every\n"
    "question with yes.\n"
    "\n"
    "Exit codes of an installation:\n"
    "  0  everything was installed\n"
    "  1  the installation was cancelled\n"
    "  2  the installation did not install everything\n"
    "  3  the package or its installation description cannot be read; nothing was installed\n"
    "  4  the wizard or the console could not start (no display: try -gui=0)\n"
    "  5  the installation could not go on before it changed anything; nothing was changed\n"
    "An uninstall exits with 0, or 255 when it fails.\n";

namespace {

constexpr size_t kMaxCommandLine = 511;
// How long the uninstall entry's command waits for the uninstaller it started from its copy.
constexpr uint32_t kRelaunchWaitMs = 6 * 60 * 60 * 1000;

void reportFailure(const KitsetupFrontEnds& frontEnds, UiHandler* handler,
                   const std::string& text) {
    if (frontEnds.reportFailure) {
        frontEnds.reportFailure(handler, text);
    } else {
        std::fprintf(stderr, "kitsetup: %s\n", text.c_str());
    }
}

// The reason for a payload archive that cannot be loaded.
std::string archiveFailure(int result, const char* file) {
    const std::string name = file != nullptr ? file : "";
    switch (result) {
    case PayloadArchive::kFileNotOpened:
        return "cannot open the package " + name;
    case PayloadArchive::kSeekFailed:
    case PayloadArchive::kReadFailed:
        return "the package " + name + " is truncated or cannot be read";
    case PayloadArchive::kBadMagic1:
    case PayloadArchive::kBadMagic2:
    case PayloadArchive::kBadMagic3:
        return "the package " + name +
               " is damaged or holds no installation (a magic word "
               "does not match)";
    case PayloadArchive::kUnknownTag:
        return "the package " + name + " is damaged (an entry header is not valid)";
    case PayloadArchive::kTruncated:
        return "the package " + name + " is truncated (its entries run past its end)";
    default:
        return "the package " + name + " cannot be read";
    }
}

struct EntryOptions {
    int debug = 0;
    int quiet = 0;
    int gui = 1;
    const char* configFile = nullptr;
    const char* bin = nullptr;
    const char* uninstall = nullptr;
    const char* uninstallApp = nullptr;
    const char* uninstallFile = nullptr;
};

EntryOptions readOptions(const OptionTable& table) {
    EntryOptions o;
    table.getInt("gui", &o.gui);
    table.getInt("debug", &o.debug);
    table.getInt("quiet", &o.quiet);
    table.getString("configFile", &o.configFile);
    table.getString("bin", &o.bin);
    table.getString("uninstall", &o.uninstall);
    table.getString("uninstallApp", &o.uninstallApp);
    table.getString("uninstallFile", &o.uninstallFile);
    return o;
}

// The program's own file: the setting's, else the running program's; empty when it cannot be had.
std::string modulePath(const KitsetupSetting& setting) {
    if (setting.modulePath != nullptr)
        return setting.modulePath;
    char module[256];
    return os::getModuleFileName(module, sizeof module) != 0 ? module : "";
}

std::string folderOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? "." : path.substr(0, slash);
}

std::string baseName(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

void openDebugLog(const KitsetupSetting& setting, FileLogger& log) {
    std::string path;
    std::string problem;
    if (setting.debugLogPath != nullptr) {
        path = setting.debugLogPath;
    } else {
        const std::string folder = os::userStateFolder("kitsetup", &problem);
        if (!folder.empty())
            path = folder + kDebugLogName;
    }
    // Made here for this user alone, never through a link, then written by the logger.
    if (path.empty() || !os::createPrivateFile(path.c_str(), false) ||
        log.open(path.c_str(), 1) != 0) {
        log.close();
        std::fprintf(stderr, "kitsetup: the debug log %s%scannot be written%s%s\n", path.c_str(),
                     path.empty() ? "" : " ", problem.empty() ? "" : ": ", problem.c_str());
        return;
    }
    std::fprintf(stderr, "kitsetup: debug log in %s\n", path.c_str());
}

// Whether the registry store may be trusted; otherwise false with the reason.
bool isStoreTrusted(std::string& problem) {
    std::string why;
    if (os::registry::checkTrusted(why) != os::ERROR_ACCESS_DENIED)
        return true;
    problem = "the registry store cannot be trusted (" + why + ")";
    return false;
}

// Runs the installation with the front end `gui` chooses.
int runWithFrontEnd(Installer& installer, const EntryOptions& o, FileLogger& log,
                    const KitsetupFrontEnds& frontEnds, bool announce) {
    UiHandler* handler = o.gui != 0 ? frontEnds.wizard : frontEnds.console;
    if (frontEnds.attach)
        frontEnds.attach(handler, &installer);
    if (o.gui != 0 && announce)
        log.logLine("Running installation");
    return installer.runInstallation(handler, &log);
}

int installMode(const KitsetupSetting& setting, WindowsInstaller& installer, const EntryOptions& o,
                FileLogger& log, const KitsetupFrontEnds& frontEnds) {
    UiHandler* handler = o.gui != 0 ? frontEnds.wizard : frontEnds.console;
    int result = 0;
    int exitCode = kExitInstalled;
    std::string reason;
    if (o.bin != nullptr) {
        result = installer.loadPayloadArchive(o.bin, 0, 0);
        if (result != 0)
            reason = archiveFailure(result, o.bin);
    } else {
        const std::string module = modulePath(setting);
        if (module.empty()) {
            log.logLine("Failed to obtain module file name");
            result = -1;
            reason = "cannot find the program's own file";
        } else {
            log.logLine("Initializing with file=\"%s\", offset=%i", module.c_str(),
                        static_cast<int>(setting.archiveOffset));
            result = installer.loadPayloadArchive(module.c_str(), setting.archiveOffset, 0);
            if (result != 0)
                reason = setting.archiveOffset == 0
                             ? std::string("this program holds no installation package (use "
                                           "-bin=<package>)")
                             : archiveFailure(result, module.c_str());
        }
    }
    // The store's values choose folders and its command is run: a store that another user
    // could have written steers nothing, and the installation does not start on it.
    std::string storeProblem;
    if (result != 0) {
        exitCode = kExitBadPackage;
    } else if (!isStoreTrusted(storeProblem)) {
        exitCode = kExitRefused;
        reason = storeProblem + "; nothing was changed";
    } else {
        result = runWithFrontEnd(installer, o, log, frontEnds, true);
        if (result != 0) {
            // The run could not start: the description is unusable, or the front end is.
            reason = installer.failureReason();
            exitCode = kExitBadPackage;
            if (reason.empty()) {
                reason = o.gui != 0 ? "the installer window cannot be opened (no display?); "
                                      "run with -gui=0 to install from the console"
                                    : "the console dialogue cannot start";
                exitCode = kExitNoFrontEnd;
            }
        } else if (installer.isCancelled()) {
            // Once the copy page has run, leaving the wizard is no cancel (Installer::cancel).
            exitCode = kExitCancelled;
            reason = "the installation was cancelled; nothing was installed";
        } else if (installer.refusedBeforeChange() ||
                   (!installer.isFinished() &&
                    installer.installResult() == Installer::kNothingInstalled)) {
            // Stopped before the copy (a program that must be closed first still runs) or
            // refused by the install driver before its first change.
            exitCode = kExitRefused;
            reason = !installer.failureReason().empty() ? installer.failureReason()
                                                        : "the installation could not go on";
            if (reason.find("nothing was changed") == std::string::npos)
                reason += "; nothing was changed";
        } else if (!installer.isInstalled()) {
            exitCode = kExitFailed;
            // The driver's own reason when it has one: it may have changed nothing at all.
            reason = !installer.failureReason().empty() ? installer.failureReason()
                     : !installer.isFinished()
                         ? "the installation did not finish; not everything was installed"
                     : installer.installResult() == Installer::kNothingInstalled
                         ? "the installation ended without installing anything"
                     : installer.wasUndone()
                         ? "an error occurred and the installation was undone (see the FAILED "
                           "lines); nothing was installed"
                         : "not everything was installed (see the FAILED lines)";
        }
    }
    if (!reason.empty()) {
        log.logLine("%s", reason.c_str());
        // The wizard speaks in a message box while its window can be reached; for a wizard
        // that could not start, the console's way (standard error) is the one left. A user who
        // cancelled knows it: standard error alone keeps the record.
        const bool stderrOnly = exitCode == kExitNoFrontEnd || exitCode == kExitCancelled;
        reportFailure(frontEnds, stderrOnly ? frontEnds.console : handler,
                      (exitCode == kExitCancelled ? "" : "cannot install: ") + reason + ".");
    }
    log.logLine("Installation finished (res=%i)", result);
    installer.releaseArchive();
    return exitCode;
}

// An uninstall names its product: without the name it could not remove the product's entry, and
// the product would stay listed after its files were gone.
bool hasProductName(const EntryOptions& o, FileLogger& log, const KitsetupFrontEnds& frontEnds) {
    if (o.uninstallApp != nullptr && *o.uninstallApp != '\0')
        return true;
    const char* const reason = "cannot uninstall: no product name was given "
                               "(-uninstallApp=<product name>); nothing was changed.";
    log.logLine("%s", reason);
    // On standard error: before the run no window exists, and a relaunch shows none.
    reportFailure(frontEnds, frontEnds.console, reason);
    return false;
}

// A copy that died after it let the product's entry go had still to remove the files it ran from
// (the uninstaller that started this relaunch among them) and the folders that held them: they
// go now, before whoever waits for the uninstall learns that it ended. A list the copy left while
// the entry was still there only goes: the entry runs those files.
void finishReleasedUninstall(const char* product) {
    std::string problem;
    RunFolder run;
    if (product == nullptr || std::strchr(product, '\\') != nullptr || !isStoreTrusted(problem) ||
        !findRunFolder(product, run))
        return;
    os::RegistryKey entry;
    const uint32_t code = entry.open(
        os::RegistryHive::LocalMachine,
        (std::string(WindowsInstaller::kUninstallKey) + "\\" + product).c_str(), os::KEY_READ);
    if (code == os::ERROR_SUCCESS || code == os::ERROR_FILE_NOT_FOUND)
        finishUninstallLeftovers(run, code == os::ERROR_FILE_NOT_FOUND);
}

int relaunchMode(const KitsetupSetting& setting, const EntryOptions& o, FileLogger& log,
                 const KitsetupFrontEnds& frontEnds) {
    log.logLine("Uninstalling");
    if (!hasProductName(o, log, frontEnds)) {
        os::signalNamedEvent(WindowsInstaller::kEndEvent);
        return -1;
    }
    // The log names the files the uninstall deletes and writes: one that another user owns or
    // that others can write is refused here, as the uninstall itself refuses it, and judged on
    // the very file that is then copied (the copy is this user's own).
    std::string why;
    const int actionLog = os::openPrivateFile(o.uninstall, &why);
    if (actionLog < 0) {
        const std::string reason = std::string("cannot uninstall: the action log ") +
                                   (o.uninstall != nullptr ? o.uninstall : "") +
                                   " cannot be used: " + why + "; nothing was changed.";
        log.logLine("%s", reason.c_str());
        reportFailure(frontEnds, frontEnds.console, reason);
        os::signalNamedEvent(WindowsInstaller::kEndEvent);
        return -1;
    }
    // The copies go into the run's private folder, never under fixed names in the shared one;
    // the program's is of the very file that runs.
    const int program = os::openModuleFile(setting.modulePath);
    std::string problem;
    const std::string folder = os::runTempFolder(&problem);
    const std::string tempLog = folder + kRelaunchLogName;
    const std::string tempProgram = folder + kRelaunchProgramName;
    bool ok = program >= 0 && !folder.empty() &&
              os::copyIntoRunTempFolder(actionLog, kRelaunchLogName) &&
              os::copyIntoRunTempFolder(program, kRelaunchProgramName);
    os::closeDescriptor(actionLog);
    os::closeDescriptor(program);
    os::ProcessId copy = 0;
    if (ok) {
        // Quoted so that no text of a value can end it early or add an option.
        std::string command =
            "\"" + tempProgram + "\" -uninstallFile=" + os::quoteCommandLineArgument(tempLog) +
            " -uninstallApp=" + os::quoteCommandLineArgument(o.uninstallApp ? o.uninstallApp : "");
        if (o.gui == 0)
            command += " -gui=0";
        // A command cut short would name other files: refuse it instead.
        ok = command.size() <= kMaxCommandLine &&
             os::startProcess(command.c_str(), folder.c_str(), &copy);
    }
    if (!ok) {
        std::fprintf(stderr,
                     "kitsetup: cannot uninstall: the uninstaller cannot be started "
                     "from a copy in the temporary folder%s%s\n",
                     problem.empty() ? "" : ": ", problem.c_str());
        if (!folder.empty()) {
            os::deleteFile(tempLog.c_str());
            os::deleteFile(tempProgram.c_str());
            os::removeRunTempFolder();
        }
        os::signalNamedEvent(WindowsInstaller::kEndEvent);
        return -1;
    }
    // Whoever ran the uninstall entry learns how the uninstall went: its code is this one's.
    int code = -1;
    if (!os::waitForProcess(copy, kRelaunchWaitMs, &code)) {
        std::fprintf(stderr,
                     "kitsetup: the uninstaller (process %d) still runs; whether it "
                     "succeeds is not known\n",
                     copy);
        return -1;
    }
    // What a copy that died left of itself goes with it.
    os::deleteFile(tempLog.c_str());
    os::deleteFile(tempProgram.c_str());
    os::removeRunTempFolder();
    finishReleasedUninstall(o.uninstallApp);
    if (code != 0 && code != 255) {
        std::fprintf(stderr, "kitsetup: the uninstaller ended abnormally (code %d)\n", code);
        // A copy that died never told the end of its run: whoever waits for it learns it now,
        // not when its wait runs out.
        os::signalNamedEvent(WindowsInstaller::kEndEvent);
    }
    return code == 0 ? 0 : -1;
}

int realUninstallMode(const KitsetupSetting& setting, WindowsInstaller& installer,
                      const EntryOptions& o, FileLogger& log, const KitsetupFrontEnds& frontEnds) {
    log.logLine("Real uninstall");
    os::signalNamedEvent(WindowsInstaller::kStartEvent);
    const bool named = hasProductName(o, log, frontEnds);
    if (named)
        installer.setUninstallApp(o.uninstallApp);
    int result = named ? installer.loadPayloadArchive(o.uninstallFile, 0, 1) : -1;
    std::string storeProblem;
    if (result == 0 && !isStoreTrusted(storeProblem)) {
        result = -1;
        installer.setFailureReason(storeProblem + "; nothing was changed");
    } else if (result == 0) {
        result = runWithFrontEnd(installer, o, log, frontEnds, false);
    } else if (named) {
        installer.setFailureReason(std::string("cannot open the action log ") + o.uninstallFile);
    }
    if (result != 0 && !named) {
        result = -1; // already said why
    } else if (result != 0) {
        result = -1;
        // Said where whoever ran the uninstall sees it, whichever front end was chosen.
        const std::string reason = installer.failureReason().empty()
                                       ? std::string("the uninstaller could not start")
                                       : installer.failureReason();
        log.logLine("%s", reason.c_str());
        std::fprintf(stderr, "kitsetup: cannot uninstall: %s.\n", reason.c_str());
    }
    installer.releaseArchive();
    // An uninstall that did not undo everything (or never reached its copy page) keeps its
    // entry, so that it can be run again.
    if (result == 0 && !installer.isCancelled() && installer.installResult() != 0) {
        result = -1;
        const std::string reason =
            installer.installResult() == Installer::kNothingInstalled
                ? "the uninstall ended before its copy page; nothing was removed"
                : "not everything was removed (see the FAILED lines); the uninstall entry "
                  "stays, so that the uninstall can be run again";
        log.logLine("%s", reason.c_str());
        std::fprintf(stderr, "kitsetup: cannot uninstall: %s.\n", reason.c_str());
    }
    // A name with '\' would name another key.
    if (named && result == 0 && !installer.isCancelled() && installer.isFinished() &&
        !installer.entryReleased()) {
        os::RegistryKey uninstall;
        if (std::strchr(o.uninstallApp, '\\') != nullptr ||
            uninstall.open(os::RegistryHive::LocalMachine, WindowsInstaller::kUninstallKey,
                           os::KEY_WRITE) != os::ERROR_SUCCESS ||
            uninstall.deleteSubKey(o.uninstallApp) != os::ERROR_SUCCESS) {
            result = -1;
            std::fprintf(stderr,
                         "kitsetup: the product was uninstalled, but its uninstall entry \"%s\" "
                         "cannot be removed from the registry store.\n",
                         o.uninstallApp);
        }
    }
    // Only the relaunch's own copies are removed; a file named from outside stays.
    const std::string program = modulePath(setting);
    if (isRelaunchCopy(o.uninstallFile, program)) {
        if (o.debug == 0)
            os::deleteFile(o.uninstallFile);
        os::deleteFile(program.c_str());
        os::removeEmptyFolder(folderOf(os::toNativePath(o.uninstallFile)).c_str());
    } else {
        log.logLine("Keeping \"%s\": not a copy this uninstaller made", o.uninstallFile);
    }
    os::signalNamedEvent(WindowsInstaller::kEndEvent);
    return result == 0 ? 0 : -1;
}

} // namespace

bool isRelaunchCopy(const std::string& actionLog, const std::string& program) {
    const std::string log = os::toNativePath(actionLog.c_str());
    const std::string self = os::toNativePath(program.c_str());
    if (baseName(log) != kRelaunchLogName || baseName(self) != kRelaunchProgramName)
        return false;
    const std::string folder = folderOf(log);
    const os::Facts facts = os::fileFacts(log.c_str());
    return os::isPrivateRunFolder(folder) &&
           os::isSameDirectory(folder.c_str(), folderOf(self).c_str()) && facts.isRegular &&
           facts.ownedByMe();
}

int runKitsetup(const KitsetupSetting& setting, OptionTable& options, FileLogger& debugLog,
                const KitsetupFrontEnds& frontEnds) {
    // Parsing errors are passed over: the options read before the error count.
    parseOptions(options, setting.commandLine, kOptionEscapeByte);
    for (const char* name : {"help", "h", "?", "-help"}) {
        const char* value = nullptr;
        if (options.getString(name, &value) != 0) {
            std::fputs(kKitsetupUsage, setting.helpStream);
            return 0;
        }
    }
    const EntryOptions o = readOptions(options);
    // The uninstaller and the installer waiting for it meet through named events; an event
    // prefix that makes their names unusable is refused before anything starts.
    for (const char* event : {WindowsInstaller::kStartEvent, WindowsInstaller::kEndEvent}) {
        const std::string problem = os::NamedEvent::nameProblem(event);
        if (!problem.empty()) {
            const bool uninstalling = o.uninstall != nullptr || o.uninstallFile != nullptr;
            reportFailure(frontEnds, frontEnds.console,
                          std::string(uninstalling ? "cannot uninstall: " : "cannot install: ") +
                              problem + ".");
            return uninstalling ? -1 : kExitNoFrontEnd;
        }
    }
    if (o.debug != 0)
        openDebugLog(setting, debugLog);

    debugLog.logLine("Installation started");
    debugLog.logLine("Getting module handle");
    // The rich-edit library of the system's wizard has no counterpart here; the line stays so
    // the debug log reads the same.
    debugLog.logLine("Loading riched20.dll");

    // A relaunch's folder is its copy's while the copy runs, even if the relaunch dies first;
    // what runs that died left in the temporary folder (their copies of this program) goes.
    if (o.uninstall == nullptr && o.uninstallFile != nullptr &&
        isRelaunchCopy(o.uninstallFile, modulePath(setting)))
        os::holdRunTempFolder(folderOf(os::toNativePath(o.uninstallFile)));
    os::removeAbandonedRunTempFolders();

    WindowsInstaller installer(o.gui, o.configFile);
    // How long an installation waits for another run of the product (tests set it short).
    if (const char* wait = std::getenv("QK_INSTALL_LOCK_WAIT_MS"); wait != nullptr && *wait != '\0')
        installer.setRunLockWait(std::atoi(wait));
    installer.setMessageSink([&debugLog](const std::string& message) {
        std::fprintf(stderr, "kitsetup: %s\n", message.c_str());
        debugLog.logLine("%s", message.c_str());
    });
    if (o.uninstall != nullptr)
        return relaunchMode(setting, o, debugLog, frontEnds); // its copy runs on privately
    const int code = o.uninstallFile != nullptr
                         ? realUninstallMode(setting, installer, o, debugLog, frontEnds)
                         : installMode(setting, installer, o, debugLog, frontEnds);
    // The run's private folder goes once nothing of the run is left in it.
    os::removeRunTempFolder();
    return code;
}
