#pragma once
// The installer program's run, after its static objects exist: reads the options, opens the
// debug log when asked, builds the one WindowsInstaller of the run and runs one of three modes.
//
//   install (no uninstall option): the payload archive from the program's own file at the
//     stored archive offset, or from the `bin` file at offset 0, and the installation with the
//     wizard (`gui` non-zero, the default) or the console dialogue (`gui=0`); exit code 0 always;
//   relaunch (`uninstall=<action log>`): copies the program and the action log to the temporary
//     folder as "quonuninst.dll" and "quonuninst.log" and starts the copy with
//     -uninstallFile="<log copy>" -uninstallApp="<uninstallApp>" (and " -gui=0"), then ends: 0,
//     or -1 after signalling "QuonUninstallerEnd" when a step fails;
//   real uninstall (`uninstallFile=<action log>`): signals "QuonUninstallerStart", runs the
//     uninstall pages, deletes the product's uninstall key after a finished, not cancelled run,
//     deletes the action log (unless `debug`) and signals "QuonUninstallerEnd": 0, or -1 when
//     the log cannot be opened, the run fails or the key cannot be deleted.
//
// Options (names without regard to case): debug, quiet, gui (integers; the empty value reads
// as 0), configFile, bin, uninstall, uninstallApp, uninstallFile (texts).
#include "installer/engine/Logger.h"
#include "installer/engine/OptionTable.h"

#include <cstdint>
#include <functional>

class Installer;
class UiHandler;

// The two front ends the program holds; either may be missing (the run then cannot start).
struct KitsetupFrontEnds {
    UiHandler* wizard = nullptr;
    UiHandler* console = nullptr;
    // Gives the chosen front end the installer it is to show (may be empty).
    std::function<void(UiHandler*, Installer*)> attach;
};

// What the program's surroundings provide; the program passes its own, tests their own.
struct KitsetupSetting {
    const char* commandLine = nullptr; // the whole command line, the program name first
    uint32_t archiveOffset = 0;        // the stored archive offset of the program image
    const char* debugLogPath = "c:/kitsetup.log.txt";
};

// The debug log's file name.
inline constexpr const char* kDebugLogPath = "c:/kitsetup.log.txt";

// Parses the command line into `options` and runs the chosen mode; the process exit code.
int runKitsetup(const KitsetupSetting& setting, OptionTable& options, FileLogger& debugLog,
                const KitsetupFrontEnds& frontEnds);
