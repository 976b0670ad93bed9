#pragma once
// The viewer's command line:
//   lumascope                      choose a map in an open-file dialog and show it
//   lumascope <file>               show one map
//   lumascope -load <file> {-load <file>} [-save <file>] [-nodisplay]
//                                  merge maps, save them, and show the result unless
//                                  -nodisplay is given
//   lumascope -help (--help, -h)   print the usage
// The batch merge runs here, before any window exists, and prints to the console: progress and
// the fixed messages on standard output, and for each failure one line with its reason on
// standard error.
#include <cstdio>

#include "viewer/ViewerSession.h"

namespace lumascope {

enum ExitCode : int {
    kExitOk = 0,
    kExitUsage = 1,
    kExitLoadFailed = 2,
    kExitSaveFailed = 3,
    kExitNoWindow = 4, // the window (or the start-up dialog) could not be shown
};

struct LaunchPlan {
    enum class Action {
        Exit,       // end the program with exitCode
        ChooseFile, // ask for a file with the open-file dialog, then show it
        Show,       // open the window on the session (file name and load flag are set)
    };
    Action action = Action::Exit;
    int exitCode = kExitOk;
};

// Handles the arguments (argv[1..argc-1]). Batch runs fill the session's map; a merge to be
// shown leaves it in the session with load flag 0, every other end frees it.
LaunchPlan runCommandLine(int argc, const char* const* argv, ViewerSession& session,
                          std::FILE* out = stdout, std::FILE* err = stderr);

void printUsage(std::FILE* out);

} // namespace lumascope
