#pragma once
// The installer program's run, after its static objects exist: reads the options, opens the
// debug log when asked, builds the one WindowsInstaller of the run and runs one of three modes.
//
//   install (no uninstall option): the payload archive from the program's own file at the
//     stored archive offset, or from the `bin` file at offset 0, and the installation with the
//     wizard (`gui` non-zero, the default) or the console dialogue (`gui=0`); the exit code is
//     one of KitsetupExit, and a package that cannot be read or a front end that cannot start
//     is reported through the front ends' reportFailure;
//   relaunch (`uninstall=<action log>`): copies the program and the action log into the run's
//     private temporary folder (os::runTempFolder) as "quonuninst.dll" and "quonuninst.log" and
//     starts the copy there with -uninstallFile="<log copy>" -uninstallApp="<uninstallApp>"
//     (and " -gui=0"; the values quoted so that any text arrives whole), waits for the copy to
//     end (at most six hours) and removes what the copy left of itself: 0 when the copy
//     succeeded, else -1 (reported on standard error unless the copy failed in its own words);
//     -1 after signalling "QuonUninstallerEnd" and removing its copies when a step fails;
//   real uninstall (`uninstallFile=<action log>`): signals "QuonUninstallerStart", runs the
//     uninstall pages, deletes the product's uninstall key after a finished, not cancelled run
//     (a name holding '\' would name another key and is refused), and signals
//     "QuonUninstallerEnd": 0, or -1 when the log cannot be opened, the run fails or the key
//     cannot be deleted. When the action log is a relaunch's own copy (see isRelaunchCopy) the
//     run removes what the relaunch made: the log copy (kept with `debug`), the program copy and
//     the private folder. Any other file named by `uninstallFile` is left alone.
//
// The debug log (`debug` non-zero) is "kitsetup.log.txt" in the user's state folder
// (os::userStateFolder), emptied first and never written through a link; standard error says
// where it is, or that it cannot be written.
//
// Options (names without regard to case): debug, quiet, gui (integers; the empty value reads
// as 0), configFile, bin, uninstall, uninstallApp, uninstallFile (texts); help (also h, ?,
// -help) prints the usage with the exit codes and does nothing else.
#include "installer/engine/Logger.h"
#include "installer/engine/OptionTable.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>

class Installer;
class UiHandler;

// The two front ends the program holds; either may be missing (the run then cannot start).
struct KitsetupFrontEnds {
    UiHandler* wizard = nullptr;
    UiHandler* console = nullptr;
    // Gives the chosen front end the installer it is to show (may be empty).
    std::function<void(UiHandler*, Installer*)> attach;
    // Tells the user why the installation cannot go on, the way the chosen front end speaks
    // (may be empty: the text then goes to standard error).
    std::function<void(UiHandler*, const std::string&)> reportFailure;
};

// Exit codes of the install mode.
enum KitsetupExit : int {
    kExitInstalled = 0,  // everything was installed
    kExitCancelled = 1,  // the user cancelled before anything was installed
    kExitFailed = 2,     // the installation ran but did not install everything
    kExitBadPackage = 3, // the package or its description cannot be read; nothing installed
    kExitNoFrontEnd = 4, // the wizard or the console could not start; nothing installed
    kExitRefused = 5,    // the installation could not go on and changed nothing
};

// The usage text of -help.
extern const char* const kKitsetupUsage;

// What the program's surroundings provide; the program passes its own, tests their own.
struct KitsetupSetting {
    const char* commandLine = nullptr;  // the whole command line, the program name first
    uint32_t archiveOffset = 0;         // the stored archive offset of the program image
    const char* debugLogPath = nullptr; // null: kDebugLogName in the user's state folder
    const char* modulePath = nullptr;   // the program's own file; null: the running program's
    std::FILE* helpStream = stdout;     // where -help prints the usage
};

// The debug log's file name in the user's state folder ("<state>/kitsetup/").
inline constexpr const char* kDebugLogName = "kitsetup.log.txt";
// The names of a relaunch's copies inside the run's private folder.
inline constexpr const char* kRelaunchProgramName = "quonuninst.dll";
inline constexpr const char* kRelaunchLogName = "quonuninst.log";

// Whether the action log is the copy a relaunch made for the program: kRelaunchLogName, a file of
// this user's (not a link), beside the program's own file kRelaunchProgramName, in a private
// run folder (os::isPrivateRunFolder).
bool isRelaunchCopy(const std::string& actionLog, const std::string& program);

// Parses the command line into `options` and runs the chosen mode; the process exit code.
int runKitsetup(const KitsetupSetting& setting, OptionTable& options, FileLogger& debugLog,
                const KitsetupFrontEnds& frontEnds);
