#include "installer/windows/KitsetupEntry.h"

#include "installer/windows/WindowsInstaller.h"

#include "platform/os/FileOps.h"
#include "platform/os/NamedEvent.h"
#include "platform/os/Process.h"
#include "platform/os/Registry.h"
#include "platform/os/SystemPaths.h"

#include <cstring>
#include <string>

namespace {

constexpr size_t kMaxCommandLine = 511;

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
    int result = 0;
    if (o.bin != nullptr) {
        result = installer.loadPayloadArchive(o.bin, 0, 0);
    } else {
        char module[256];
        if (os::getModuleFileName(module, sizeof module) == 0) {
            log.logLine("Failed to obtain module file name");
            result = -1;
        } else {
            log.logLine("Initializing with file=\"%s\", offset=%i", module,
                        static_cast<int>(setting.archiveOffset));
            result = installer.loadPayloadArchive(module, setting.archiveOffset, 0);
        }
    }
    if (result == 0)
        result = runWithFrontEnd(installer, o, log, frontEnds, true);
    log.logLine("Installation finished (res=%i)", result);
    installer.releaseArchive();
    return 0;
}

int relaunchMode(const EntryOptions& o, FileLogger& log) {
    log.logLine("Uninstalling");
    char module[256];
    char temp[256];
    bool ok = os::getModuleFileName(module, sizeof module) != 0 &&
              os::getTempPath(sizeof temp, temp) != 0;
    if (ok) {
        const std::string tempLog = std::string(temp) + "\\quonuninst.log";
        const std::string tempProgram = std::string(temp) + "\\quonuninst.dll";
        ok = os::copyFile(o.uninstall, tempLog.c_str(), false) &&
             os::copyFile(module, tempProgram.c_str(), false);
        if (ok) {
            std::string command = "\"" + tempProgram + "\" -uninstallFile=\"" + tempLog +
                                  "\" -uninstallApp=\"" + (o.uninstallApp ? o.uninstallApp : "") +
                                  "\"";
            if (o.gui == 0)
                command += " -gui=0";
            // A command cut short would name other files: refuse it instead.
            ok = command.size() <= kMaxCommandLine &&
                 os::startProcess(command.c_str(), temp, nullptr);
        }
    }
    if (!ok) {
        os::signalNamedEvent(WindowsInstaller::kEndEvent);
        return -1;
    }
    return 0;
}

int realUninstallMode(WindowsInstaller& installer, const EntryOptions& o, FileLogger& log,
                      const KitsetupFrontEnds& frontEnds) {
    log.logLine("Real uninstall");
    os::signalNamedEvent(WindowsInstaller::kStartEvent);
    int result = installer.loadPayloadArchive(o.uninstallFile, 0, 1);
    if (result == 0)
        result = runWithFrontEnd(installer, o, log, frontEnds, false);
    else
        result = -1;
    installer.releaseArchive();
    // Without a product name there is no key to delete.
    if (!installer.isCancelled() && installer.isFinished() && o.uninstallApp != nullptr &&
        *o.uninstallApp != '\0') {
        os::RegistryKey uninstall;
        if (uninstall.open(os::RegistryHive::LocalMachine, WindowsInstaller::kUninstallKey,
                           os::KEY_WRITE) != os::ERROR_SUCCESS ||
            uninstall.deleteSubKey(o.uninstallApp) != os::ERROR_SUCCESS)
            result = -1;
    }
    if (o.debug == 0)
        os::deleteFile(o.uninstallFile);
    os::signalNamedEvent(WindowsInstaller::kEndEvent);
    return result == 0 ? 0 : -1;
}

} // namespace

int runKitsetup(const KitsetupSetting& setting, OptionTable& options, FileLogger& debugLog,
                const KitsetupFrontEnds& frontEnds) {
    // Parsing errors are passed over: the options read before the error count.
    parseOptions(options, setting.commandLine, kOptionEscapeByte);
    const EntryOptions o = readOptions(options);
    if (o.debug != 0)
        debugLog.open(setting.debugLogPath, 0);

    debugLog.logLine("Installation started");
    debugLog.logLine("Getting module handle");
    // The rich-edit library of the system's wizard has no counterpart here; the line stays so
    // the debug log reads the same.
    debugLog.logLine("Loading riched20.dll");

    WindowsInstaller installer(o.gui, o.configFile);
    if (o.uninstall != nullptr)
        return relaunchMode(o, debugLog);
    if (o.uninstallFile != nullptr)
        return realUninstallMode(installer, o, debugLog, frontEnds);
    return installMode(setting, installer, o, debugLog, frontEnds);
}
